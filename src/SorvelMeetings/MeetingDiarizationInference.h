#pragma once

#include "MeetingDiarizationEngine.h"
#include "SorvelStorage/Clock.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>

namespace sorvel::meetings {

// An engine instance as the runtime keeps it: its inferences take turns.
struct MeetingDiarizationInstance {
    explicit MeetingDiarizationInstance(MeetingDiarizationEngine engine)
        : engine(std::move(engine)) {}

    MeetingDiarizationEngine engine;
    std::mutex turn;
};

// One inference under a time-out. The engine's call cannot be interrupted, so it runs on a
// thread of its own that holds the instance and the samples alive; the call fails at once at
// the deadline (MeetingDiarizationError::unavailable, counted on the clock) or when the stop
// token fires (CancellationError). An abandoned inference finishes on its thread, its result
// dropped; the next inference on the instance waits for it. Progress fractions are delivered on
// the calling thread, and none after the call has ended. The calling thread runs an event loop.
QCoro::Task<std::vector<whisper::SpeakerDiarizerSegment>>
withDiarizationInferenceTimeout(std::chrono::milliseconds timeout, Clock clock,
                                std::shared_ptr<MeetingDiarizationInstance> instance,
                                std::shared_ptr<const std::vector<float>> samples,
                                std::function<void(double fraction)> progress, std::stop_token stop);

// The reason of the time-out.
QString diarizationTimeoutReason();

} // namespace sorvel::meetings
