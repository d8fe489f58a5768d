#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <chrono>
#include <functional>

namespace sorvel {

// The seam every wait longer than a second goes through, so tests can run on a manual clock.
struct Clock {
    std::function<QDateTime()> now;
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;

    // Wall time and a monotonic timer wait, which stops counting while the computer sleeps.
    static Clock monotonic();
    // Wall time and a wait on CLOCK_BOOTTIME, which counts time asleep ("continuous").
    static Clock continuous();
};

} // namespace sorvel
