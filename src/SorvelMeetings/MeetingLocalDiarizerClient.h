#pragma once

#include "MeetingDiarizationResult.h"
#include "MeetingDiarizationTuning.h"
#include "PyannoteDiarizerRuntime.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace sorvel::meetings {

// Speaker separation of one recorded audio file on this computer.
struct MeetingLocalDiarizerClient {
    // A fraction from 0 to 1; called on the thread the client was called on.
    using Progress = std::function<void(std::optional<double> fraction)>;
    using Diarize = std::function<QCoro::Task<MeetingDiarizationResult>(QString audioPath, Progress progress,
                                                                        std::stop_token stop)>;

    Diarize diarize;

    explicit MeetingLocalDiarizerClient(Diarize diarize)
        : diarize(std::move(diarize)) {}

    // A runtime of its own over the fixed install folder and the live mirror (12 s manifest
    // time-out). Nothing is read, downloaded or built before the first call.
    static MeetingLocalDiarizerClient live(MeetingDiarizationTuning tuning,
                                           std::chrono::milliseconds inferenceTimeout,
                                           std::optional<diagnostics::DiagnosticsClient> diagnostics);
    static MeetingLocalDiarizerClient live(PyannoteDiarizerRuntime::Settings settings);
    // Throws MeetingDiarizationError::unavailable(reason) at once, reading and reporting nothing.
    static MeetingLocalDiarizerClient unavailable(QString reason);
};

} // namespace sorvel::meetings
