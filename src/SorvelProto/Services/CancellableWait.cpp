/*
 * Lets a clock's sleep and cancel() set one shared event, whichever comes first, and the task
 * awaiting over() resumes on it.
 */
#include "Services/CancellableWait.h"

#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/Event.h"

namespace sorvel::proto {

// Shared with the detached sleeper, which may still set the event after the wait object is gone.
struct CancellableWait::State {
    async::Event over;
};

namespace {

// Holds the state until the clock's own wait ends, which may be long after a cancel.
QCoro::Task<> sleepThenSet(std::shared_ptr<CancellableWait::State> state, QCoro::Task<> sleeping) {
    co_await sleeping;
    state->over.set();
}

} // namespace

CancellableWait::CancellableWait(std::shared_ptr<State> state)
    : m_state(std::move(state)) {}

std::shared_ptr<CancellableWait> CancellableWait::start(const Clock& clock,
                                                        std::chrono::milliseconds duration) {
    auto state = std::make_shared<State>();
    auto sleeping = clock.sleep(duration);
    async::detach(sleepThenSet(state, std::move(sleeping)), QStringLiteral("ожидание"));
    return std::shared_ptr<CancellableWait>(new CancellableWait(std::move(state)));
}

void CancellableWait::cancel() {
    // The flag goes up before the event, so the resumed awaiter reads it as true.
    m_cancelled = true;
    m_state->over.set();
}

// The pointer taken by value keeps the wait alive across the suspension.
QCoro::Task<bool> CancellableWait::over(std::shared_ptr<CancellableWait> wait) {
    const std::shared_ptr<State> state = wait->m_state;
    co_await state->over;
    co_return wait->m_cancelled;
}

} // namespace sorvel::proto
