#pragma once

#include <QCoro/QCoroTask>
#include <coroutine>
#include <deque>

namespace sorvel::recorder {

// Lets one transition run at a time on one thread's event loop, though each suspends at its
// awaits. Waiters are woken from the event loop in arrival order and test again.
class TransitionGate {
public:
    QCoro::Task<> enter();
    // Frees the gate and wakes every waiter.
    void leave();
    [[nodiscard]] bool isBusy() const { return m_busy; }

private:
    struct Wait {
        TransitionGate* gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace sorvel::recorder
