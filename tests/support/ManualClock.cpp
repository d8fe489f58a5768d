#include "ManualClock.h"

#include <QTimer>
#include <algorithm>

namespace sorvel::test {

struct ManualClock::Deadline {
    ManualClock* clock;
    QDateTime deadline;

    [[nodiscard]] bool await_ready() const noexcept { return clock->m_now >= deadline; }
    void await_suspend(std::coroutine_handle<> waiting) { clock->m_waiters.push_back({deadline, waiting}); }
    void await_resume() const noexcept {}
};

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start)) {}

void ManualClock::advance(std::chrono::milliseconds by) {
    m_now = m_now.addMSecs(by.count());
    const auto due = std::stable_partition(m_waiters.begin(), m_waiters.end(),
                                           [&](const Waiter& waiter) { return waiter.deadline > m_now; });
    for (auto it = due; it != m_waiters.end(); ++it)
        QTimer::singleShot(0, this, [waiting = it->waiting] { waiting.resume(); });
    m_waiters.erase(due, m_waiters.end());
    Q_EMIT advanced();
}

sorvel::Clock ManualClock::clock() {
    return {[this] { return m_now; }, [this](std::chrono::milliseconds d) { return sleep(d); }};
}

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration) {
    ++m_pending;
    Deadline deadline{this, m_now.addMSecs(duration.count())};
    co_await deadline;
    --m_pending;
}

} // namespace sorvel::test
