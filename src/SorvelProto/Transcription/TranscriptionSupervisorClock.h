#pragma once

#include "SorvelProto/Transcription/TranscriptionClockTicks.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace sorvel::proto {

// The worker supervisor's clock: what its deadlines measure, its once-a-second ticks and the
// graces it sleeps, so tests run every deadline and grace on a manual clock.
struct TranscriptionSupervisorClock {
    // Seconds on a monotonic scale that stops while the computer sleeps.
    std::function<double()> now;
    // A new stream of ticks, one a second.
    std::function<std::shared_ptr<TranscriptionClockTicks>()> ticks;
    // Waits so many seconds, counting time asleep.
    std::function<QCoro::Task<>(double seconds)> sleep;

    // CLOCK_MONOTONIC for now and ticks, CLOCK_BOOTTIME for sleeps.
    static TranscriptionSupervisorClock live();
    static double monotonicNow();
};

} // namespace sorvel::proto
