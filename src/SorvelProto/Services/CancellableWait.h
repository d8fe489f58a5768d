#pragma once

#include "SorvelStorage/Clock.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>

namespace sorvel::proto {

// A wait on a clock that its owner can cut short. The waiting task resumes when the time is up or
// at cancel(), whichever comes first, and learns which: the shell's timed clears and looks run
// their own checks either way, as their tasks do when a wait is cancelled. Main thread only.
class CancellableWait {
public:
    // Starts the wait at once.
    static std::shared_ptr<CancellableWait> start(const Clock& clock, std::chrono::milliseconds duration);

    void cancel();
    [[nodiscard]] bool cancelled() const { return m_cancelled; }

    // Resumes on the event loop once the wait is over; true when it was cancelled. One awaiter.
    static QCoro::Task<bool> over(std::shared_ptr<CancellableWait> wait);

    struct State;

private:
    explicit CancellableWait(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    bool m_cancelled = false;
};

} // namespace sorvel::proto
