#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <deque>
#include <utility>

namespace sorvel::async {

// Lets one transition at a time run on one thread's event loop, though each suspends at its
// awaits: the rest wait in line in arrival order. Leaving hands the gate straight to the first in
// line, resumed from the event loop through the gate's own object, so a gate destroyed meanwhile
// is never touched: its waiters then never resume, as the owner they wait for is gone.
//
//     auto entering = m_gate.enter();
//     const async::Gate::Pass pass = co_await entering;
class Gate : public QObject {
public:
    // Holds the gate for one transition; its end frees the gate (safely after the gate's end too).
    class [[nodiscard]] Pass {
    public:
        Pass(Pass&& other) noexcept
            : m_gate(std::exchange(other.m_gate, nullptr)) {}
        Pass& operator=(Pass&&) = delete;
        Pass(const Pass&) = delete;
        ~Pass();

    private:
        friend class Gate;
        explicit Pass(Gate* gate)
            : m_gate(gate) {}
        QPointer<Gate> m_gate;
    };

    explicit Gate(QObject* parent = nullptr)
        : QObject(parent) {}
    ~Gate() override;

    QCoro::Task<Pass> enter();
    [[nodiscard]] bool isBusy() const { return m_busy; }

private:
    struct Wait {
        Gate* gate;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    void leave();

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiters;
};

} // namespace sorvel::async
