#pragma once

#include <ctime>

namespace sorvel::recorder::HostClock {

// Seconds of CLOCK_MONOTONIC: the one time base of a recording's origin, its pause clock and
// every captured buffer's stamp.
inline double now() {
    timespec spec{};
    clock_gettime(CLOCK_MONOTONIC, &spec);
    return double(spec.tv_sec) + double(spec.tv_nsec) * 1e-9;
}

} // namespace sorvel::recorder::HostClock
