/*
 * Checks that a gate admits one holder at a time, in arrival order, and that gate and pass may be
 * destroyed in either order. Small coroutines take a pass and write their steps to a log owned by
 * the test body, so the tests compare the recorded sequence once the tasks are ready.
 */
#include "SorvelStorage/Async/Gate.h"
#include "support/RunTask.h"

#include <QCoroTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sorvel::async::Gate;

struct Log {
    std::vector<QString> steps;
    int inside = 0;
    int mostInside = 0;
};

QCoro::Task<> transition(Gate* gate, Log* log, QString name, std::chrono::milliseconds length) {
    auto entering = gate->enter();
    // The pass lives until the coroutine ends, so the "out" step and the decrement below still
    // happen while the gate is held.
    const Gate::Pass pass = co_await entering;
    // Counting up before taking the maximum means two overlapping holders would leave 2 here for
    // good, even after both have left.
    log->mostInside = std::max(log->mostInside, ++log->inside);
    log->steps.push_back(name + QStringLiteral(" in"));
    auto working = QCoro::sleepFor(length);
    co_await working;
    log->steps.push_back(name + QStringLiteral(" out"));
    --log->inside;
}

TEST(GateTest, TransitionsRunOneAtATimeInArrivalOrder) {
    Gate gate;
    Log log;
    auto a = transition(&gate, &log, "a", 30ms);
    // The lengths differ on purpose: by duration alone b (0ms) and c (10ms) would finish before a
    // (30ms), so the expected log can only come from queueing.
    auto b = transition(&gate, &log, "b", 0ms);
    auto c = transition(&gate, &log, "c", 10ms);
    EXPECT_TRUE(gate.isBusy());
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return a.isReady() && b.isReady() && c.isReady(); }));
    EXPECT_EQ(log.mostInside, 1);
    EXPECT_EQ(log.steps, (std::vector<QString>{"a in", "a out", "b in", "b out", "c in", "c out"}));
    EXPECT_FALSE(gate.isBusy());
}

QCoro::Task<> holdThenArrive(Gate* gate, Log* log) {
    {
        // The inner scope ends the pass before the coroutine does. Nothing suspends between that
        // and the call for "late", so the newcomer arrives before the waiter has had a chance to
        // run.
        auto entering = gate->enter();
        const Gate::Pass pass = co_await entering;
        log->steps.push_back("first in");
    }
    // Handed to the waiter, the gate stays busy: a caller arriving now queues behind it.
    EXPECT_TRUE(gate->isBusy());
    auto late = transition(gate, log, "late", 0ms);
    co_await late;
}

TEST(GateTest, LeavingHandsTheGateToTheWaiterBeforeANewcomer) {
    Gate gate;
    Log log;
    // Holding the gate for 10ms makes "first" and "waiter" queue in that order, so a waiter
    // already exists when "first" leaves.
    auto blocker = transition(&gate, &log, "blocker", 10ms);
    auto first = holdThenArrive(&gate, &log);
    auto waiter = transition(&gate, &log, "waiter", 0ms);
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return first.isReady() && waiter.isReady(); }));
    EXPECT_EQ(log.steps, (std::vector<QString>{"blocker in", "blocker out", "first in", "waiter in",
                                               "waiter out", "late in", "late out"}));
}

TEST(GateTest, AGateDestroyedWithWaitersIsNeverTouchedAgain) {
    auto gate = std::make_unique<Gate>();
    Log log;
    std::optional<Gate::Pass> held;
    held.emplace(sorvel::test::runTask(gate->enter()));
    auto waiter = transition(gate.get(), &log, "waiter", 0ms);
    // The pass ends while the gate still lives: the hand-over to the waiter is queued on the gate.
    held.reset();
    gate.reset();
    // Gives the queued hand-over time to run if it had survived the gate. The waiter must stay
    // suspended, with nothing logged and its task not ready.
    sorvel::test::spin(30ms);
    EXPECT_TRUE(log.steps.empty());
    EXPECT_FALSE(waiter.isReady());

    // And a pass that outlives its gate ends without touching it.
    auto other = std::make_unique<Gate>();
    std::optional<Gate::Pass> outliving;
    outliving.emplace(sorvel::test::runTask(other->enter()));
    other.reset();
    outliving.reset();
}

} // namespace
