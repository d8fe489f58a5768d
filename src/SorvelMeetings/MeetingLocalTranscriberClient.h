#pragma once

#include "SorvelWhisper/TranscriptionResult.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace sorvel::whisper {
class WhisperLocalTranscriber;
}

namespace sorvel::meetings {

// Local transcription as the meetings recording flow reaches it.
struct MeetingLocalTranscriberClient {
    // An audio file's path to its transcript; throws the runtime's errors.
    using Transcribe = std::function<QCoro::Task<whisper::TranscriptionResult>(QString audioFilePath)>;

    Transcribe transcribe;

    explicit MeetingLocalTranscriberClient(Transcribe transcribe)
        : transcribe(std::move(transcribe)) {}
    // Forwards to the transcriber, which must be used from its own thread.
    explicit MeetingLocalTranscriberClient(std::shared_ptr<whisper::WhisperLocalTranscriber> transcriber);
};

} // namespace sorvel::meetings
