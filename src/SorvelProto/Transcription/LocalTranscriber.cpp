/*
 * Hands out one heap-allocated transcriber through a function-local static pointer that nothing
 * here deletes, so returned references stay valid even during static destruction at exit.
 */
#include "SorvelProto/Transcription/LocalTranscriber.h"

#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"

#include <chrono>

namespace sorvel::proto {

whisper::WhisperLocalTranscriber& localTranscriber() {
    static auto* transcriber = new whisper::WhisperLocalTranscriber(
        whisper::WhisperRuntimeConfiguration::approvedBatch(false),
        whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(std::chrono::seconds(12))));
    return *transcriber;
}

} // namespace sorvel::proto
