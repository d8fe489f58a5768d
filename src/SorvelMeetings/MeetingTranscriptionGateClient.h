#pragma once

#include "SorvelWhisper/MeetingRecordingTranscriptionGate.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace sorvel::meetings {

// The check that a meeting recording may start, as the recording flow reaches it.
struct MeetingTranscriptionGateClient {
    // The readiness when the model is approved and ready; otherwise throws the WhisperError.
    using RequireReady = std::function<QCoro::Task<whisper::WhisperRuntimeReadiness>()>;

    RequireReady requireReady;

    explicit MeetingTranscriptionGateClient(RequireReady requireReady)
        : requireReady(std::move(requireReady)) {}
    // Forwards to a copy of the gate; the gate's transcriber must outlive the client.
    explicit MeetingTranscriptionGateClient(whisper::MeetingRecordingTranscriptionGate gate);
};

} // namespace sorvel::meetings
