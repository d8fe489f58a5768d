#include "TransitionGate.h"

#include <QTimer>

namespace sorvel::recorder {

QCoro::Task<> TransitionGate::enter() {
    while (m_busy) {
        Wait wait{this};
        co_await wait;
    }
    m_busy = true;
}

void TransitionGate::leave() {
    m_busy = false;
    std::deque<std::coroutine_handle<>> waiters;
    waiters.swap(m_waiters);
    // Resumed from the event loop, never inside the leaving transition's own frame.
    for (const std::coroutine_handle<> waiter : waiters)
        QTimer::singleShot(0, [waiter] { waiter.resume(); });
}

} // namespace sorvel::recorder
