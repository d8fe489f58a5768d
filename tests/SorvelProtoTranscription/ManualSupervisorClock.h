#pragma once

#include "SorvelProto/Transcription/TranscriptionSupervisorClock.h"

#include <memory>
#include <vector>

namespace sorvel::test {

// The supervisor's clock under the test's hand: time, ticks and sleeps move only on advance().
class ManualSupervisorClock {
public:
    ManualSupervisorClock();

    [[nodiscard]] proto::TranscriptionSupervisorClock clock() const;
    // Moves time on, delivers one tick at the new time to every live tick stream, and wakes the
    // sleeps that are due.
    void advance(double seconds);
    [[nodiscard]] double now() const;
    [[nodiscard]] int pendingSleeps() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace sorvel::test
