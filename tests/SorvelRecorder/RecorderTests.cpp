#include "RecorderDoubles.h"
#include "SorvelRecorder/RecorderCancelled.h"
#include "SorvelRecorder/SessionRecorder.h"
#include "SorvelStorage/SorvelError.h"
#include "TaskResult.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace sorvel::recorder {
namespace {

using Case = RecorderError::Case;
using Name = RecordingSessionState::Name;
using test::ScriptedCoordinator;
using test::ScriptedPermissions;

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC);

class RecorderTests : public sorvel::test::HomeTest {
public:
    RecordingFileRegistry registry{home.path() + QStringLiteral("/Recordings")};
    std::shared_ptr<ScriptedPermissions> permissions = std::make_shared<ScriptedPermissions>();
    std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
    test::EventCollector events;
    QDateTime clock = kStart;
    QStringList written;
    // The state name at which the writer fails, once.
    std::optional<QString> failWriteAt;
    int sessions = 0;
    SessionRecorder recorder{
        registry,
        permissions,
        coordinator,
        [this](const RecordingSessionMetadata& metadata) {
            written << metadata.state.rawName();
            if (failWriteAt == metadata.state.rawName()) {
                failWriteAt.reset();
                throw RecorderError(Case::recoveryFailed);
            }
            registry.writeMetadata(metadata);
        },
        events.client(),
        [this] { return RecordingSessionID{QStringLiteral("session-%1").arg(++sessions)}; },
        [this] { return clock; }};

    template <typename T>
    static T run(QCoro::Task<T> task) {
        return test::await(std::move(task));
    }
    // The RecorderError the operation ended with, or nothing.
    template <typename T>
    static std::optional<RecorderError> failure(QCoro::Task<T> task) {
        try {
            (void)test::await(std::move(task));
            return std::nullopt;
        } catch (const RecorderError& error) {
            return error;
        }
    }
    RecordingSessionMetadata onDisk(int session = 1) const {
        return registry.readMetadata({QStringLiteral("session-%1").arg(session)});
    }
};

TEST_F(RecorderTests, storesEveryTransitionAndCountsPauses) {
    const RecordingSessionMetadata started = run(recorder.start(RecordingAudioSources::preset()));
    EXPECT_EQ(started.state, RecordingSessionState(Name::recording));
    EXPECT_EQ(started.startedAt, kStart);
    EXPECT_EQ(started.tracks().at(RecordingTrackKind::mixed), QStringLiteral("mixed-whisper.m4a"));
    EXPECT_EQ(permissions->microphone.reached, 1);
    EXPECT_EQ(permissions->systemAudio.reached, 1);

    clock = kStart.addSecs(10);
    EXPECT_EQ(run(recorder.pause()).pauseStartedAt, clock);
    EXPECT_EQ(onDisk().state, RecordingSessionState(Name::paused));
    clock = kStart.addSecs(25);
    const RecordingSessionMetadata resumed = run(recorder.resume());
    EXPECT_EQ(resumed.accumulatedPausedDuration, 15);
    EXPECT_FALSE(resumed.pauseStartedAt);
    clock = kStart.addSecs(40);
    run(recorder.pause());
    clock = kStart.addSecs(50);
    const RecordingSessionMetadata stopped = run(recorder.stop());
    EXPECT_EQ(stopped.accumulatedPausedDuration, 25);
    EXPECT_FALSE(stopped.pauseStartedAt);
    EXPECT_EQ(stopped.stoppedAt, clock);
    EXPECT_EQ(onDisk(), stopped);
    EXPECT_EQ(written, (QStringList{"preparing", "recording", "paused", "recording", "paused", "stopping",
                                    "stopped"}));
    // Stopping from a pause does not resume first.
    EXPECT_EQ(coordinator->calls, (QStringList{"start", "pause", "resume", "pause", "stop"}));
    EXPECT_FALSE(recorder.isCapturingAudio());
}

TEST_F(RecorderTests, clockGoingBackAddsNoPause) {
    run(recorder.start(RecordingAudioSources::microphoneOnly()));
    EXPECT_EQ(permissions->systemAudio.reached, 0);
    clock = kStart.addSecs(30);
    run(recorder.pause());
    clock = kStart.addSecs(20);
    EXPECT_EQ(run(recorder.resume()).accumulatedPausedDuration, 0);
}

TEST_F(RecorderTests, guardsChangeAndWriteNothing) {
    EXPECT_EQ(failure(recorder.start({false, RecordingAudioSources::SystemAudioScope::none()})),
              Case::noAudioSourceSelected);
    EXPECT_EQ(recorder.currentState(), RecordingSessionState(Name::idle));
    EXPECT_TRUE(written.isEmpty());
    for (auto operation : {0, 1, 2}) {
        auto task = operation == 0 ? recorder.pause() : operation == 1 ? recorder.resume() : recorder.stop();
        const auto error = failure(std::move(task));
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, Case::notRecording);
        EXPECT_EQ(error->userText(), QStringLiteral("Нет активной записи, которую можно остановить."));
    }
    run(recorder.start(RecordingAudioSources::preset()));
    EXPECT_EQ(failure(recorder.start(RecordingAudioSources::preset())), Case::alreadyRecording);
    EXPECT_EQ(failure(recorder.resume()), Case::notRecording);
    run(recorder.pause());
    EXPECT_EQ(failure(recorder.pause()), Case::notRecording);
    run(recorder.stop());
    EXPECT_EQ(failure(recorder.stop()), Case::notRecording);

    std::stop_source cancelled;
    cancelled.request_stop();
    EXPECT_THROW(run(recorder.start(RecordingAudioSources::preset(), cancelled.get_token())),
                 RecorderCancelled);
    EXPECT_EQ(recorder.currentState(), RecordingSessionState(Name::stopped));
}

TEST_F(RecorderTests, failuresBeforeCaptureRecordTheSessionAsFailed) {
    struct Row {
        const char* name;
        std::function<void(RecorderTests&)> arrange;
        Case expected;
        bool captureStarted;
    };
    const std::vector<Row> rows = {
        {"microphone refused",
         [](RecorderTests& t) {
             t.permissions->microphone.failWith(RecorderError(Case::microphonePermissionDenied));
         },
         Case::microphonePermissionDenied, false},
        {"system audio refused",
         [](RecorderTests& t) {
             t.permissions->systemAudio.failWith(RecorderError(Case::noShareableContent));
         },
         Case::noShareableContent, false},
        {"capture start fails with a foreign error",
         [](RecorderTests& t) { t.coordinator->steps["start"].failWith(ForeignError("pulse", 3, "x")); },
         Case::captureFailed, true},
        {"first write fails", [](RecorderTests& t) { t.failWriteAt = QStringLiteral("preparing"); },
         Case::recoveryFailed, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecorderTests& self = *this;
        self.coordinator->steps.clear();
        self.coordinator->calls.clear();
        self.permissions->microphone = {};
        self.permissions->systemAudio = {};
        row.arrange(self);
        EXPECT_EQ(failure(recorder.start(RecordingAudioSources::preset())), row.expected);
        EXPECT_EQ(recorder.currentState(), RecordingSessionState::failed(row.expected));
        EXPECT_EQ(onDisk(sessions).state, RecordingSessionState::failed(row.expected));
        // The coordinator's own start cleans up after itself: no stop is sent.
        EXPECT_EQ(coordinator->calls, row.captureStarted ? QStringList{"start"} : QStringList{});
        EXPECT_FALSE(recorder.isCapturingAudio());
    }
}

TEST_F(RecorderTests, cancelledDuringThePermissionPromptFailsWithoutCapture) {
    permissions->microphone.held = true;
    std::stop_source stop;
    test::TaskResult starting(recorder.start(RecordingAudioSources::preset(), stop.get_token()));
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return permissions->microphone.reached == 1; }));
    EXPECT_EQ(recorder.currentState(), RecordingSessionState(Name::preparing));
    stop.request_stop();
    permissions->microphone.held = false;
    EXPECT_THROW(starting.get(), RecorderError);
    EXPECT_EQ(recorder.currentState(), RecordingSessionState::failed(Case::captureFailed));
    EXPECT_EQ(onDisk().state, RecordingSessionState::failed(Case::captureFailed));
    EXPECT_TRUE(coordinator->calls.isEmpty());
}

TEST_F(RecorderTests, anUnconfirmedStopRefusesEveryLaterStart) {
    run(recorder.start(RecordingAudioSources::preset()));
    coordinator->steps["stop"].failWith(RecorderError(Case::writerFailed));
    EXPECT_EQ(failure(recorder.stop()), Case::writerFailed);
    EXPECT_EQ(recorder.currentState(), RecordingSessionState::failed(Case::writerFailed));
    EXPECT_EQ(onDisk().state, RecordingSessionState::failed(Case::writerFailed));
    EXPECT_FALSE(events.categories().contains(QStringLiteral("recording.stop.unconfirmed")));
    EXPECT_TRUE(recorder.isCapturingAudio());
    coordinator->steps["stop"] = {};
    EXPECT_EQ(failure(recorder.start(RecordingAudioSources::preset())), Case::captureStopUnconfirmed);
}

TEST_F(RecorderTests, rollbackStopAndWriteFailuresAreLoggedAndTheCauseThrown) {
    run(recorder.start(RecordingAudioSources::preset()));
    coordinator->steps["pause"].failWith(RecorderError(Case::captureFailed));
    coordinator->steps["stop"].failWith(ForeignError("pulse", 1, "gone"));
    failWriteAt = QStringLiteral("failed");
    EXPECT_EQ(failure(recorder.pause()), Case::captureFailed);
    EXPECT_EQ(coordinator->calls, (QStringList{"start", "pause", "stop"}));
    ASSERT_EQ(events.categories(), (QStringList{"recording.stop.unconfirmed", "recording.metadata.failure"}));
    EXPECT_EQ((*events.events)[0].metadata.value("error_kind"), QStringLiteral("captureFailed"));
    EXPECT_EQ((*events.events)[1].metadata.value("error_kind"), QStringLiteral("recoveryFailed"));
    // The failed write leaves the last good file.
    EXPECT_EQ(onDisk().state, RecordingSessionState(Name::recording));
    EXPECT_TRUE(recorder.isCapturingAudio());
    EXPECT_EQ(failure(recorder.start(RecordingAudioSources::preset())), Case::captureStopUnconfirmed);
}

TEST_F(RecorderTests, finalWriteFailureLeavesTheSessionFailedWithoutAnotherStop) {
    run(recorder.start(RecordingAudioSources::preset()));
    failWriteAt = QStringLiteral("stopped");
    EXPECT_EQ(failure(recorder.stop()), Case::recoveryFailed);
    EXPECT_EQ(coordinator->calls, (QStringList{"start", "stop"}));
    EXPECT_EQ(onDisk().state, RecordingSessionState::failed(Case::recoveryFailed));
    EXPECT_FALSE(recorder.isCapturingAudio());
    // A failed recorder starts again at once.
    EXPECT_EQ(run(recorder.start(RecordingAudioSources::preset())).id.rawValue, QStringLiteral("session-2"));
}

TEST_F(RecorderTests, transitionsWaitForTheRunningOne) {
    permissions->microphone.held = true;
    test::TaskResult first(recorder.start(RecordingAudioSources::preset()));
    test::TaskResult second(recorder.start(RecordingAudioSources::preset()));
    test::TaskResult stopping(recorder.stop());
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return permissions->microphone.reached == 1; }));
    sorvel::test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(permissions->microphone.reached, 1);
    permissions->microphone.held = false;
    EXPECT_EQ(first.get().state, RecordingSessionState(Name::recording));
    const auto outcome = [](auto& result) -> std::optional<RecorderError> {
        try {
            result.get();
            return std::nullopt;
        } catch (const RecorderError& error) {
            return error;
        }
    };
    const auto secondError = outcome(second);
    const auto stopError = outcome(stopping);
    // Whichever took the gate first, exactly one session exists and it ends stopped.
    EXPECT_EQ(sessions, 1);
    EXPECT_FALSE(stopError);
    EXPECT_TRUE(!secondError || *secondError == Case::alreadyRecording);
    EXPECT_EQ(onDisk().state, RecordingSessionState(Name::stopped));

    run(recorder.start(RecordingAudioSources::preset()));
    coordinator->steps["pause"].held = true;
    test::TaskResult pausing(recorder.pause());
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return coordinator->steps["pause"].reached == 1; }));
    EXPECT_EQ(recorder.currentState(), RecordingSessionState(Name::stopping));
    coordinator->steps["pause"].held = false;
    EXPECT_EQ(pausing.get().state, RecordingSessionState(Name::paused));
}

} // namespace
} // namespace sorvel::recorder
