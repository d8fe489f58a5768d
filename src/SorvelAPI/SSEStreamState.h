#pragma once

#include "APIError.h"
#include "SSEEvent.h"

#include <QObject>
#include <coroutine>
#include <deque>
#include <optional>

namespace sorvel::api {

class NetworkReplyExchange;

// What the reading task of one stream shares with its reader, on one thread.
class SSEStreamState : public QObject {
public:
    std::deque<SSEEvent> events;
    bool ended = false;
    std::optional<APIError> failure;
    // The reader let go; the reading task stops at its next step.
    bool dropped = false;
    // The exchange in flight, owned by the reading task.
    NetworkReplyExchange* exchange = nullptr;

    void push(SSEEvent event);
    void end(std::optional<APIError> error);

    // Suspends the reader until an event arrives or the stream ends; it resumes from the event
    // loop, never inside the network code that delivered the change.
    struct Change {
        SSEStreamState* state;
        [[nodiscard]] bool await_ready() const noexcept { return !state->events.empty() || state->ended; }
        void await_suspend(std::coroutine_handle<> reader) noexcept { state->m_reader = reader; }
        void await_resume() const noexcept {}
    };
    Change changed() { return Change{this}; }

private:
    void wakeReader();

    std::coroutine_handle<> m_reader;
};

} // namespace sorvel::api
