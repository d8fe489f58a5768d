/*
 * Supplies the supervisor's live clock, with deadlines and ticks reading the same monotonic time
 * and graces slept on a separate continuous clock.
 */
#include "SorvelProto/Transcription/TranscriptionSupervisorClock.h"

#include "SorvelStorage/Clock.h"

#include <chrono>
#include <ctime>

namespace sorvel::proto {

double TranscriptionSupervisorClock::monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // 12 seconds and 500000000 nanoseconds give 12.5.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

TranscriptionSupervisorClock TranscriptionSupervisorClock::live() {
    return {&monotonicNow, [] { return TranscriptionClockTicks::everySecond(&monotonicNow); },
            [](double seconds) {
                // A negative wait becomes zero, and fractions of a millisecond are dropped.
                return Clock::continuous().sleep(
                    std::chrono::milliseconds(qint64(std::max(0.0, seconds) * 1000)));
            }};
}

} // namespace sorvel::proto
