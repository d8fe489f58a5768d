#include "ManualClock.h"

#include <QCoro/QCoroSignal>

namespace sorvel::test {

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start)) {}

void ManualClock::advance(std::chrono::milliseconds by) {
    m_now = m_now.addMSecs(by.count());
    Q_EMIT advanced();
}

sorvel::Clock ManualClock::clock() {
    return {[this] { return m_now; }, [this](std::chrono::milliseconds d) { return sleep(d); }};
}

QCoro::Task<> ManualClock::sleep(std::chrono::milliseconds duration) {
    const QDateTime deadline = m_now.addMSecs(duration.count());
    ++m_pending;
    while (m_now < deadline) {
        auto advanced = qCoro(this, &ManualClock::advanced);
        co_await advanced;
    }
    --m_pending;
}

} // namespace sorvel::test
