#include "SorvelProto/Transcription/BatchRuntimeLeaseClient.h"

#include "SorvelWhisper/WhisperLocalTranscriber.h"

namespace sorvel::proto {

BatchRuntimeLeaseClient BatchRuntimeLeaseClient::live(whisper::WhisperLocalTranscriber& transcriber) {
    whisper::WhisperLocalTranscriber* recognizer = &transcriber;
    return {
        [recognizer] { return recognizer->reserveBatchRuntime(); },
        [recognizer](whisper::WhisperRuntimeLease lease) { return recognizer->unloadForBatch(lease); },
        [recognizer](const whisper::WhisperRuntimeLease& lease) { recognizer->releaseBatchRuntime(lease); }};
}

} // namespace sorvel::proto
