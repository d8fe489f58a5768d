/*
 * Supplies the real-time clock: a reading that counts time spent suspended, and a coroutine sleep
 * ended by its timer or its stop token, whichever comes first.
 */
#include "Clock.h"

#include "SleepWaiter.h"

#include <QTimer>
#include <ctime>
#include <memory>

namespace sorvel::store {

namespace {

std::chrono::milliseconds bootTime() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    // Whole milliseconds, rounded down: 5 s and 1999999 ns give 5001 ms.
    return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::nanoseconds(now.tv_nsec));
}

QCoro::Task<bool> liveSleep(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested()) co_return false;
    auto waiter = std::make_unique<SleepWaiter>();
    SleepWaiter* raw = waiter.get();
    // The waiter is the timer's context object, so a timer still pending when a stopped sleep
    // destroys it never fires.
    QTimer::singleShot(duration, raw, [raw] { raw->finish(true); });
    // Destroyed before the waiter, and waits for a callback in progress on another thread.
    std::stop_callback onStop(stop, [raw] { raw->finishLater(false); });
    auto waiting = raw->wait();
    const bool elapsed = co_await waiting;
    co_return elapsed;
}

} // namespace

Clock Clock::live() {
    return {&bootTime, &liveSleep};
}

} // namespace sorvel::store
