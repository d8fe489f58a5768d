#pragma once

#include "APIError.h"
#include "SSEEvent.h"
#include "SorvelStorage/Async/Event.h"

#include <deque>
#include <optional>

namespace sorvel::api {

class NetworkReplyExchange;

// What the reading task of one stream shares with its reader, on one thread.
struct SSEStreamState {
    std::deque<SSEEvent> events;
    bool ended = false;
    std::optional<APIError> failure;
    // The reader let go; the reading task stops at its next step.
    bool dropped = false;
    // The exchange in flight, owned by the reading task.
    NetworkReplyExchange* exchange = nullptr;

    // Set on each event and at the end; the reader resumes from the event loop, never inside the
    // network code that delivered the change.
    async::Event changed;

    void push(SSEEvent event);
    void end(std::optional<APIError> error);
};

} // namespace sorvel::api
