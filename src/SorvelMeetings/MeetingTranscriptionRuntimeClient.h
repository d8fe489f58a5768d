#pragma once

#include "SorvelWhisper/WhisperRuntimePreparation.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <stop_token>

namespace sorvel::meetings {

// The speech runtime's readiness and preparation, as the meetings recording flow reaches them.
struct MeetingTranscriptionRuntimeClient {
    // Never fails.
    using Readiness = std::function<QCoro::Task<whisper::WhisperRuntimeReadiness>()>;
    // A new stream of readiness values per call, ending when the runtime is ready or with the error.
    using PrepareEvents = std::function<whisper::WhisperRuntimePreparationStream()>;
    // One preparation giving one readiness; its stop is requested when the stream's consumer goes.
    using PrepareOnce = std::function<QCoro::Task<whisper::WhisperRuntimeReadiness>(std::stop_token)>;

    Readiness readiness;
    PrepareEvents prepare;

    MeetingTranscriptionRuntimeClient(Readiness readiness, PrepareEvents prepareEvents)
        : readiness(std::move(readiness))
        , prepare(std::move(prepareEvents)) {}
    // Each call of prepare starts the one-shot preparation and streams its one readiness, or ends
    // the stream with its error.
    static MeetingTranscriptionRuntimeClient oneShot(Readiness readiness, PrepareOnce prepare);
    // Forwards to the transcriber's readiness and its preparation events; the transcriber must
    // outlive every stream it gives.
    explicit MeetingTranscriptionRuntimeClient(std::shared_ptr<whisper::LocalTranscriber> transcriber);
};

} // namespace sorvel::meetings
