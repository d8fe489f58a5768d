/*
 * Passes events from a connection's reading task to one reader through a shared state: push and
 * end fill it and set the signal, next drains it. Queued events come out before the failure or the
 * empty result that marks the end.
 */
#include "SSEStream.h"

#include "NetworkReplyExchange.h"
#include "SSEStreamState.h"

namespace sorvel::api {

void SSEStreamState::push(SSEEvent event) {
    events.push_back(std::move(event));
    changed.set();
}

void SSEStreamState::end(std::optional<APIError> error) {
    // The first end wins, so a failure that arrives after close is ignored.
    if (ended) return;
    ended = true;
    failure = std::move(error);
    changed.set();
}

SSEStream::SSEStream(std::shared_ptr<SSEStreamState> state)
    : m_state(std::move(state)) {}

SSEStream::~SSEStream() {
    m_state->dropped = true;
    if (m_state->exchange) m_state->exchange->cancel();
}

void SSEStream::close() {
    m_state->dropped = true;
    if (m_state->exchange) m_state->exchange->cancel();
    m_state->events.clear();
    m_state->end(std::nullopt);
}

QCoro::Task<std::optional<SSEEvent>> SSEStream::next() {
    // The local copy keeps the state alive while the coroutine is suspended.
    const std::shared_ptr<SSEStreamState> state = m_state;
    while (state->events.empty() && !state->ended) {
        // The signal can still be set by an event already read, so it is cleared before the wait.
        state->changed.reset();
        co_await state->changed;
    }
    if (!state->events.empty()) {
        SSEEvent event = std::move(state->events.front());
        state->events.pop_front();
        co_return event;
    }
    // Thrown as a copy; the stored failure stays, so every later call throws it again.
    if (state->failure) throw *state->failure;
    co_return std::nullopt;
}

} // namespace sorvel::api
