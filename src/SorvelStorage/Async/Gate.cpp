#include "Gate.h"

namespace sorvel::async {

Gate::Pass::~Pass() {
    if (Gate* gate = m_gate.data()) gate->leave();
}

Gate::~Gate() = default;

QCoro::Task<Gate::Pass> Gate::enter() {
    if (m_busy) {
        // Woken only by leave(), which keeps the gate busy for this waiter.
        Wait wait{this};
        co_await wait;
    }
    m_busy = true;
    co_return Pass(this);
}

void Gate::leave() {
    if (m_waiters.empty()) {
        m_busy = false;
        return;
    }
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    // Queued on the gate itself: dropped if the gate goes first, and never run inside the frame
    // of the transition that is leaving.
    QMetaObject::invokeMethod(
        this, [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace sorvel::async
