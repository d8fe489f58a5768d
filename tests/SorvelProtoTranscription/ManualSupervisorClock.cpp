/*
 * Keeps time, tick streams and sleepers in one shared state, which the callables handed to a
 * supervisor capture, so they stay usable after this object is gone. Nothing moves by itself: a
 * sleep parks its coroutine on an event until advance() reaches its deadline.
 */
#include "ManualSupervisorClock.h"

#include "SorvelStorage/Async/Event.h"

#include <algorithm>

namespace sorvel::test {

struct ManualSupervisorClock::State {
    struct Sleeper {
        double deadline;
        std::shared_ptr<async::Event> woken;
    };
    double now = 1000;
    // Held weakly, so a stream its reader has dropped gets no more ticks.
    std::vector<std::weak_ptr<proto::TranscriptionClockTicks>> streams;
    std::vector<Sleeper> sleepers;
};

namespace {

QCoro::Task<> sleepOnManualClock(std::shared_ptr<ManualSupervisorClock::State> state, double seconds) {
    if (seconds <= 0) co_return;
    auto woken = std::make_shared<async::Event>();
    // The deadline is absolute: a sleep of 5 begun at 1000 is due once the time reaches 1005.
    state->sleepers.push_back({state->now + seconds, woken});
    co_await *woken;
}

} // namespace

ManualSupervisorClock::ManualSupervisorClock()
    : m_state(std::make_shared<State>()) {}

proto::TranscriptionSupervisorClock ManualSupervisorClock::clock() const {
    const std::shared_ptr<State> state = m_state;
    return {[state] { return state->now; },
            [state] {
                auto ticks = std::make_shared<proto::TranscriptionClockTicks>();
                state->streams.push_back(ticks);
                return ticks;
            },
            [state](double seconds) { return sleepOnManualClock(state, seconds); }};
}

void ManualSupervisorClock::advance(double seconds) {
    m_state->now += seconds;
    for (const auto& stream : m_state->streams)
        if (const auto ticks = stream.lock()) ticks->push(m_state->now);
    // Due sleepers leave the list before the first is woken, because a resumed coroutine may sleep
    // again and append to the vector being walked.
    std::vector<State::Sleeper> due;
    auto& sleepers = m_state->sleepers;
    for (auto it = sleepers.begin(); it != sleepers.end();) {
        if (it->deadline <= m_state->now) {
            due.push_back(*it);
            it = sleepers.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& sleeper : due)
        sleeper.woken->set();
}

double ManualSupervisorClock::now() const {
    return m_state->now;
}

int ManualSupervisorClock::pendingSleeps() const {
    return int(m_state->sleepers.size());
}

} // namespace sorvel::test
