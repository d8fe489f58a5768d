#pragma once

#include <QObject>
#include <coroutine>
#include <utility>

namespace sorvel::store {

// One pending sleep: resumed once, from the event loop, with whether the time passed.
class SleepWaiter : public QObject {
public:
    struct Awaiter {
        SleepWaiter* waiter;
        [[nodiscard]] bool await_ready() const noexcept { return waiter->m_done; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { waiter->m_waiting = waiting; }
        [[nodiscard]] bool await_resume() const noexcept { return waiter->m_elapsed; }
    };
    // Awaited as a named value (auto waiting = waiter.wait(); co_await waiting): true when the time passed.
    [[nodiscard]] Awaiter wait() { return {this}; }

    void finish(bool elapsed) {
        if (m_done) return;
        m_done = true;
        m_elapsed = elapsed;
        if (auto waiting = std::exchange(m_waiting, {})) waiting.resume();
    }

    // Finishes from the event loop of the waiter's thread, whatever thread asks.
    void finishLater(bool elapsed) {
        QMetaObject::invokeMethod(this, [this, elapsed] { finish(elapsed); }, Qt::QueuedConnection);
    }

private:
    std::coroutine_handle<> m_waiting;
    bool m_done = false;
    bool m_elapsed = false;
};

} // namespace sorvel::store
