#pragma once

#include "HostFixture.h"
#include "SorvelProto/Transcription/TranscriptionSessionSupervisor.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace sorvel::test {

// Starts the task and hands back where its outcome will be.
template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task, std::vector<QCoro::Task<>>& running) {
    // The outcome is shared between the capturing task and the test, so it can be read whichever
    // of them lets go first.
    auto outcome = std::make_shared<Outcome<T>>();
    running.push_back(capture(std::move(task), outcome));
    return outcome;
}

// The error a task ended with, as the given type.
template <typename E, typename T>
std::optional<E> errorOf(const Outcome<T>& pending) {
    // No error gives nullopt, and so does an error of another type. A failed comparison with an
    // expected error can therefore also mean that the task succeeded.
    if (!pending.error) return std::nullopt;
    try {
        std::rethrow_exception(pending.error);
    } catch (const E& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

// Starts a graceful end of the supervisor's session; true once it has ended.
inline QCoro::Task<bool> endSession(proto::TranscriptionSessionSupervisor* supervisor) {
    // The bool only gives start() a value to store, since shutdown() has no result of its own
    // here.
    auto stopping = supervisor->shutdown();
    co_await stopping;
    co_return true;
}

inline std::shared_ptr<Outcome<bool>> shutDown(proto::TranscriptionSessionSupervisor& supervisor,
                                               std::vector<QCoro::Task<>>& running) {
    return start(endSession(&supervisor), running);
}

// A supervisor over stand-in workers and the manual clock, with every callback recorded.
class SupervisorTest : public HostTest {
protected:
    // Mostly output from the callbacks. audioDuration and acquireFailure go the other way: the
    // test sets them, and they are read when the supervisor asks, so they may change after make().
    struct Recorded {
        int acquired = 0;
        int released = 0;
        int handled = 0;
        std::vector<double> slow;
        std::vector<proto::ModelPreparationReport> reports;
        std::vector<proto::TranscriptionSessionEnd> ends;
        std::vector<proto::BatchTranscriptionPreparationPhase> phases;
        std::vector<double> progress;
        std::optional<double> audioDuration;
        std::exception_ptr acquireFailure;
    };

    proto::TranscriptionSessionSupervisor& make(proto::TranscriptionHelperClient client) {
        proto::TranscriptionSessionSupervisor::Collaborators parts;
        parts.client = std::move(client);
        // Each capture copies the shared pointer, not this. A callback from an earlier supervisor
        // keeps writing to its own Recorded and cannot spoil the next case.
        parts.acquireRuntime = [recorded = recorded] { return acquire(recorded); };
        parts.releaseRuntime = [recorded = recorded] { ++recorded->released; };
        parts.clock = clock.clock();
        parts.audioDuration = [recorded = recorded](QString) { return duration(recorded->audioDuration); };
        parts.traceSink = trace.sink();
        parts.slowPreparation = [recorded = recorded](double seconds) { recorded->slow.push_back(seconds); };
        parts.preparationReport = [recorded = recorded](const proto::ModelPreparationReport& report) {
            recorded->reports.push_back(report);
        };
        parts.sessionEnded = [recorded = recorded](const proto::TranscriptionSessionEnd& end) {
            recorded->ends.push_back(end);
        };
        parts.eventHandled = [recorded = recorded] { ++recorded->handled; };
        // The new supervisor is built before the assignment destroys the previous one, so the two
        // exist side by side for a moment.
        supervisor = std::make_unique<proto::TranscriptionSessionSupervisor>(std::move(parts));
        return *supervisor;
    }
    proto::TranscriptionSessionSupervisor& make(QStringList arguments) {
        return make(standIn(std::move(arguments)));
    }

    std::shared_ptr<Outcome<std::optional<proto::BatchTranscriptionRuntimeFailure>>>
    prepare(bool cold = false) {
        return start(supervisor->prepare(
                         cold,
                         [recorded = recorded](const proto::BatchTranscriptionPreparationPhase& phase) {
                             recorded->phases.push_back(phase);
                         }),
                     running);
    }
    // A preparation run to its end; nothing on success.
    std::optional<proto::BatchTranscriptionRuntimeFailure> prepared(bool cold = false) {
        const auto pending = prepare(cold);
        EXPECT_TRUE(waitUntil([&] { return pending->done; })) << trace.text();
        // The value is an optional inside an optional: the outer one says that the task returned,
        // the inner one carries the refusal.
        return pending->value ? *pending->value : std::nullopt;
    }
    std::shared_ptr<Outcome<whisper::TranscriptionResult>>
    transcribe(std::optional<proto::TranscriptionRecordingPin> pin = std::nullopt,
               std::stop_token stop = {}) {
        return start(supervisor->transcribe(
                         home.path() + QStringLiteral("/meeting.m4a"), pin,
                         [recorded = recorded](double value) { recorded->progress.push_back(value); },
                         std::move(stop)),
                     running);
    }
    bool waitForHandled(int events) {
        // The count runs on from make() and is not reset here, so events is a total and not a
        // number of further events.
        return waitUntil([&] { return recorded->handled >= events; });
    }
    bool waitForEnd() {
        // True as soon as any end has been recorded. Waiting for a second session's end needs a
        // fresh Recorded or a count of its own.
        return waitUntil([&] { return !recorded->ends.empty(); });
    }

    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::unique_ptr<proto::TranscriptionSessionSupervisor> supervisor;
    // Declared last and so destroyed first: the tasks go before the supervisor they run on.
    std::vector<QCoro::Task<>> running;

private:
    static QCoro::Task<> acquire(std::shared_ptr<Recorded> recorded) {
        // Counted before the failure is thrown, so acquired includes refused attempts.
        ++recorded->acquired;
        if (recorded->acquireFailure) std::rethrow_exception(recorded->acquireFailure);
        co_return;
    }
    static QCoro::Task<std::optional<double>> duration(std::optional<double> seconds) { co_return seconds; }
};

} // namespace sorvel::test
