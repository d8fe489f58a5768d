#pragma once

#include <QObject>
#include <coroutine>
#include <vector>

namespace sorvel::async {

// An awaitable signal on one thread's event loop. Awaiting a set event goes on at once; awaiting
// a clear one suspends until set(), which releases every waiter from the event loop through the
// event's own object: never inside the code that called set(), and never once the event has gone
// (its waiters then never resume, as what they wait for is gone). Used once it is a one-shot
// signal ("finished"); reset() by the waiter before it looks again makes it a wake-up for a
// condition that changes ("a line arrived").
//
//     while (state->lines.empty() && !state->ended) {
//         state->changed.reset();
//         co_await state->changed;
//     }
class Event : public QObject {
public:
    explicit Event(QObject* parent = nullptr)
        : QObject(parent) {}

    void set();
    void reset() { m_set = false; }
    [[nodiscard]] bool isSet() const { return m_set; }

    struct Awaiter {
        Event* event;
        bool await_ready() const noexcept { return event->m_set; }
        void await_suspend(std::coroutine_handle<> waiter) { event->m_waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() noexcept { return Awaiter{this}; }

private:
    bool m_set = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace sorvel::async
