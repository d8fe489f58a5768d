/*
 * Keeps a manual time and a list of sleeps, and wakes those that are due when the time is
 * advanced. The sleeping coroutines own their waiters; the list only watches them.
 */
#include "TestClock.h"

#include "SleepWaiter.h"

#include <algorithm>

namespace sorvel::store {

TestClock::TestClock() = default;
TestClock::~TestClock() = default;

void TestClock::advance(std::chrono::milliseconds by) {
    m_now += by;
    // Wake-ups are only queued here, so no coroutine resumes and adds a sleep while the list is
    // being walked.
    for (auto& sleeper : m_sleepers)
        if (sleeper.deadline <= m_now && sleeper.waiter) sleeper.waiter->finishLater(true);
    std::erase_if(m_sleepers, [this](const Sleeper& s) { return s.deadline <= m_now || !s.waiter; });
}

int TestClock::pendingSleeps() const {
    return static_cast<int>(std::count_if(m_sleepers.begin(), m_sleepers.end(),
                                          [](const Sleeper& s) { return !s.waiter.isNull(); }));
}

Clock TestClock::clock() {
    return {[this] { return m_now; },
            [this](std::chrono::milliseconds duration, std::stop_token stop) { return sleep(duration, stop); }};
}

QCoro::Task<bool> TestClock::sleep(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested()) co_return false;
    auto waiter = std::make_unique<SleepWaiter>();
    SleepWaiter* raw = waiter.get();
    // Nothing to wait for, so it ends from the event loop without an advance.
    if (duration.count() <= 0) {
        raw->finishLater(true);
    } else {
        // At 100 ms, a 50 ms sleep is due at 150, and advance(50) is just enough.
        m_sleepers.push_back({m_now + duration, raw});
    }
    std::stop_callback onStop(stop, [raw] { raw->finishLater(false); });
    auto waiting = raw->wait();
    const bool elapsed = co_await waiting;
    co_return elapsed;
}

} // namespace sorvel::store
