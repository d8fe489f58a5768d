/*
 * Checks how callers of one preparation flight share a run, leave it and start the next. Each test
 * joins its callers to a hand-held gate, then moves the gate or a stop source, and only then runs
 * the returned tasks to their end. QCoro tasks start at once, so a caller has joined before
 * anything awaits it.
 */
#include "support/RunTask.h"
#include "SorvelWhisper/WhisperError.h"
#include "SorvelWhisper/WhisperPreparationFlight.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::whisper;
using namespace sorvel::test;

namespace {

// An operation the test ends by hand: it runs until released (or stopped) and then succeeds or fails.
struct Gate {
    int runs = 0;
    int stops = 0;
    // Ends both waits: a stopped gate also keeps running until this is set.
    bool released = false;
    bool fail = false;

    WhisperPreparationFlight::Operation operation() {
        // Captures `this`, so the gate must outlive the run. A coroutine reads captures through
        // its closure, so the operation object must stay alive too.
        return [this](std::stop_token stop) -> QCoro::Task<> {
            ++runs;
            while (!released && !stop.stop_requested()) {
                auto pause = QCoro::sleepFor(std::chrono::milliseconds(5));
                co_await pause;
            }
            // Checked before `fail`, so a stop wins even over a gate released in the same pause.
            if (stop.stop_requested()) {
                ++stops;
                // A cancelled operation still takes a moment to end.
                while (!released) {
                    auto pause = QCoro::sleepFor(std::chrono::milliseconds(5));
                    co_await pause;
                }
                throw CancellationError();
            }
            if (fail) throw WhisperError::modelDownloadFailed("m", "net");
        };
    }
};

template <typename T>
bool throwsType(QCoro::Task<> task) {
    try {
        runTask(std::move(task));
    } catch (const T&) {
        return true;
    } catch (...) {
    }
    // Reached both when the task succeeds and when it throws another type.
    return false;
}

} // namespace

TEST(WhisperPreparationFlightTest, ConcurrentCallersShareOneRun) {
    int registered = 0;
    WhisperPreparationFlight flight([&] { ++registered; });
    Gate gate;
    auto first = flight.run(gate.operation(), {});
    auto second = flight.run(gate.operation(), {});
    gate.released = true;
    EXPECT_NO_THROW(runTask(std::move(first)));
    EXPECT_NO_THROW(runTask(std::move(second)));
    EXPECT_EQ(gate.runs, 1);
    // The hook counts callers, not runs: two here against one run.
    EXPECT_EQ(registered, 2);

    Gate failing;
    failing.fail = true;
    auto a = flight.run(failing.operation(), {});
    auto b = flight.run(failing.operation(), {});
    failing.released = true;
    EXPECT_TRUE(throwsType<WhisperError>(std::move(a)));
    EXPECT_TRUE(throwsType<WhisperError>(std::move(b)));
    EXPECT_EQ(failing.runs, 1);

    std::stop_source early;
    early.request_stop();
    Gate unused;
    EXPECT_TRUE(throwsType<CancellationError>(flight.run(unused.operation(), early.get_token())));
    // A caller whose token is already stopped neither starts the operation nor registers, so the
    // count stays at 2 + 2 = 4.
    EXPECT_EQ(unused.runs, 0);
    EXPECT_EQ(registered, 4);
}

TEST(WhisperPreparationFlightTest, OneCallerLeavingDoesNotStopTheOthers) {
    WhisperPreparationFlight flight;
    Gate gate;
    std::stop_source leaving;
    auto a = flight.run(gate.operation(), leaving.get_token());
    auto b = flight.run(gate.operation(), {});
    leaving.request_stop();
    // Ends while the gate is still closed: a leaving caller does not wait for the operation.
    EXPECT_TRUE(throwsType<CancellationError>(std::move(a)));
    EXPECT_EQ(gate.stops, 0);
    gate.released = true;
    EXPECT_NO_THROW(runTask(std::move(b)));
    EXPECT_EQ(gate.runs, 1);
}

TEST(WhisperPreparationFlightTest, LastCallerLeavingCancelsAndLaterCallersGetAFreshRun) {
    WhisperPreparationFlight flight;
    Gate cancelled;
    std::stop_source a, b;
    auto first = flight.run(cancelled.operation(), a.get_token());
    auto second = flight.run(cancelled.operation(), b.get_token());
    a.request_stop();
    b.request_stop();
    EXPECT_TRUE(throwsType<CancellationError>(std::move(first)));
    EXPECT_TRUE(throwsType<CancellationError>(std::move(second)));
    // The callers are let go before the operation notices its stop. From here it is stopped but
    // still running, as it has not been released.
    ASSERT_TRUE(waitUntil([&] { return cancelled.stops == 1; }));

    Gate fresh;
    fresh.released = true;
    std::stop_source pendingStop;
    auto pendingCancelled = flight.run(fresh.operation(), pendingStop.get_token());
    auto c = flight.run(fresh.operation(), {});
    pendingStop.request_stop();
    EXPECT_TRUE(throwsType<CancellationError>(std::move(pendingCancelled)));
    // This gate was released from the start, so zero runs means the flight holds the new run back
    // until the cancelled one has ended.
    EXPECT_EQ(fresh.runs, 0);
    cancelled.released = true;
    EXPECT_NO_THROW(runTask(std::move(c)));
    EXPECT_EQ(fresh.runs, 1);
}
