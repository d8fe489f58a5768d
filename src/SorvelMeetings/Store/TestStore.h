#pragma once

#include "StoreEngine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <chrono>
#include <string>

namespace sorvel::store {

// Drives a feature exhaustively: every step states the whole change it makes to the state, every
// action an effect sends is expected by receive(), and no effect may still run at the end.
// Failures go to the reporter (a test framework's failure call), with what differed.
template <typename Feature>
class TestStore {
public:
    using State = typename Feature::State;
    using Action = typename Feature::Action;
    using Reporter = std::function<void(const std::string&)>;
    using Change = std::function<void(State&)>;

    TestStore(Feature feature, State initial, Reporter reporter)
        : m_engine(std::make_shared<StoreEngine<Feature>>(std::move(feature), std::move(initial), nullptr)),
          m_report(std::move(reporter)) {
        m_engine->intercept = [this](Action action) { m_received.push_back(std::move(action)); };
    }

    ~TestStore() {
        finish();
        m_engine->intercept = nullptr;
        m_engine->cancelEverything();
    }

    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    [[nodiscard]] const State& state() const { return m_engine->state; }
    [[nodiscard]] Feature& feature() { return m_engine->feature; }

    // Sends the action as the view would, and checks that the state changed exactly as told.
    void send(const Action& action, const Change& change = {}) {
        if (!m_received.empty()) fail("an action was sent while " + std::to_string(m_received.size()) +
                                      " received action(s) were not yet asserted");
        stepAndCompare(action, change, "send");
    }

    // Waits for the next action an effect sent, checks it equals the expected one, then runs it.
    void receive(const Action& expected, const Change& change = {},
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        receiveMatching([&](const Action& action) { return action == expected; }, change, timeout);
    }

    // The same for an action the test can only partly predict (generated paths, server stamps).
    void receiveMatching(const std::function<bool(const Action&)>& matches, const Change& change = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        if (!waitForReceived(timeout)) {
            fail("expected an action from an effect, but none arrived");
            return;
        }
        Action action = std::move(m_received.front());
        m_received.pop_front();
        if (!matches(action)) {
            fail("received action (case " + std::to_string(action.index()) + ") is not the expected one");
            return;
        }
        stepAndCompare(action, change, "receive");
    }

    // Lets queued deliveries arrive without expecting any.
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    [[nodiscard]] int runningEffectCount() const { return m_engine->runningEffectCount(); }
    [[nodiscard]] std::size_t pendingReceivedCount() const { return m_received.size(); }

    // Cancels the effects still running without failing, for tests that end mid-flow on purpose.
    void cancelRemainingEffects() { m_engine->cancelEverything(); }

    // Fails for actions received and not asserted and for effects still running.
    void finish() {
        if (m_finished) return;
        m_finished = true;
        settle();
        if (!m_received.empty())
            fail(std::to_string(m_received.size()) + " received action(s) were not asserted (first: case " +
                 std::to_string(m_received.front().index()) + ")");
        if (const int running = m_engine->runningEffectCount(); running > 0)
            fail(std::to_string(running) + " effect(s) still running at the end of the test");
    }

private:
    void stepAndCompare(const Action& action, const Change& change, const char* how) {
        State expected = m_engine->state;
        if (change) change(expected);
        m_engine->step(action);
        if (!(m_engine->state == expected)) {
            std::string fields;
            for (int index : changedFields(expected, m_engine->state)) {
                if (!fields.empty()) fields += ", ";
                fields += fieldName<State>(index);
            }
            fail(std::string(how) + " of action (case " + std::to_string(action.index()) +
                 ") left the state unlike expected in: " + (fields.empty() ? "(unlisted field)" : fields));
        }
    }

    bool waitForReceived(std::chrono::milliseconds timeout) {
        QDeadlineTimer deadline(timeout);
        while (m_received.empty()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (m_received.empty()) QThread::msleep(1);
        }
        return true;
    }

    void fail(const std::string& message) {
        if (m_report) m_report(message);
    }

    std::shared_ptr<StoreEngine<Feature>> m_engine;
    Reporter m_report;
    std::deque<Action> m_received;
    bool m_finished = false;
};

} // namespace sorvel::store
