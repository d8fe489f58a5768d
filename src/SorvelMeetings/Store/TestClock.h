#pragma once

#include "Clock.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace sorvel::store {

class SleepWaiter;

// A clock that moves only when the test advances it; sleeps past their deadline then resume
// from the event loop.
class TestClock {
public:
    TestClock();
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    [[nodiscard]] std::chrono::milliseconds now() const { return m_now; }
    void advance(std::chrono::milliseconds by);
    // Sleeps that started and neither elapsed nor were stopped.
    [[nodiscard]] int pendingSleeps() const;
    // A clock reading this one; it must not outlive it.
    [[nodiscard]] Clock clock();

private:
    struct Sleeper {
        std::chrono::milliseconds deadline;
        QPointer<SleepWaiter> waiter;
    };
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration, std::stop_token stop);

    std::chrono::milliseconds m_now{0};
    std::vector<Sleeper> m_sleepers;
};

} // namespace sorvel::store
