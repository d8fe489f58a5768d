// The root state's recording commands over a scripted recorder and a real library, journal,
// notice centre and milestones file: one start at a time, a stop refused while starting, the
// hand-over to processing with its title and marks, a stop that is not confirmed, and the
// reservation released exactly when processing does not take it.

#include "../SorvelProto/JournalFiles.h"
#include "../SorvelProtoRecord/ScriptedRecorder.h"
#include "Journal/Milestone.h"
#include "Library/Library.h"
#include "Notes/NotesState.h"
#include "Notices/NoticeCenter.h"
#include "Record/AudioLevels.h"
#include "Recording/RecordingHooks.h"
#include "Recording/RecordingSetup.h"
#include "Recording/RecordingState.h"
#include "RootState/AppState.h"
#include "ShellFixture.h"
#include "Titles/AutoTitle.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

QCoro::Task<bool> commandsAccess() {
    co_return true;
}

// Members are built in declaration order: library, notes and recording come before the state made
// from them, and script before the recorder front that plays it. The constructor body runs after
// all of them, so it may wire them together.
class RecordingCommandsTest : public test::ShellTest {
protected:
    RecordingCommandsTest() {
        library.hideIntroduction();
        state.useRecorder(recorderFront, setup);
        RecordingHooks& hooks = RecordingHooks::shared();
        // The hooks object is shared by the whole process, so it is emptied first. Hooks not
        // filled in below, such as shoot and the widget's, stay empty until a test sets them.
        hooks = {};
        // The worker's runtime as it behaves when ready: a reservation it releases on a failed start.
        hooks.startWorker =
            [this](std::function<QCoro::Task<bool>()> start) -> QCoro::Task<BatchRecordingStartOutcome> {
            // Each start makes a reservation of its own. Its gate sits behind a shared_ptr, so the
            // copy put into the outcome shares it, and the callback's count in released is how a
            // test sees the worker let go.
            BatchTranscriptionReservation reservation{
                {QUuid::createUuid()},
                std::make_shared<BatchReservationReleaseGate>(
                    TranscriptionRecordingPin{QUuid::createUuid()},
                    [this](const TranscriptionRecordingPin&) { ++released; })};
            auto starting = start();
            const bool started = co_await starting;
            // A failed start is released here and its outcome carries no reservation, so the
            // caller has none to give back.
            if (!started) {
                reservation.releaseSoon();
                co_return BatchRecordingStartOutcome{BatchRecordingStartOutcome::Case::failed, std::nullopt};
            }
            co_return BatchRecordingStartOutcome{BatchRecordingStartOutcome::Case::started, reservation};
        };
        // The list keeps the hand-over with its reservation and this hook never releases it, so
        // released staying at 0 after a stop means the state did not release it either.
        hooks.startProcessing = [this](ProcessingHandOver handOver) {
            handedOver.append(std::move(handOver));
        };
        // Holds and releases go into one list, so a single comparison checks their number, order
        // and reason.
        hooks.keepAwakeHold = [this](const QString& reason) {
            awake.append(QStringLiteral("hold:") + reason);
        };
        hooks.keepAwakeRelease = [this] { awake.append(QStringLiteral("release")); };
    }
    // The hooks above capture this fixture. They are cleared in the destructor body, which runs
    // while the members still exist.
    ~RecordingCommandsTest() override { RecordingHooks::shared() = {}; }

    // The end of starting tells only that the attempt is over, whether it worked or not, hence the
    // second check. A failed ASSERT returns from this helper, not from the test that called it.
    void started() {
        state.startRecording();
        ASSERT_TRUE(test::waitUntil([&] { return !state.startingRecording(); }));
        ASSERT_TRUE(recording.isRecording());
    }
    // A stop ends in one of two ways: a new hand-over, or idle mode with nothing handed over. The
    // count is read before the stop so that an earlier hand-over cannot satisfy the wait: with one
    // already in the list, it waits for two or for idle.
    void stopped() {
        const int before = int(handedOver.size());
        state.stopRecording();
        ASSERT_TRUE(
            test::waitUntil([&] { return handedOver.size() > before || state.addMode() == AddMode::idle; }));
    }

    Library library{manual.clock()};
    NotesState notes{nullptr};
    RecordingState recording{false};
    AppState state{library, notes, recording, manual.clock()};
    std::shared_ptr<test::Script> script = std::make_shared<test::Script>();
    const QString root = home.path() + QStringLiteral("/data/Recordings");
    // The rescue callback returns a default outcome and touches no files. Session folders lie
    // under root by session name, so the tests put audio into root/s1 and root/s2.
    Recorder recorderFront{
        test::scripted(script),
        [](recorder::RecordingSessionID) -> QCoro::Task<recorder::RecordingRescue::Outcome> {
            co_return recorder::RecordingRescue::Outcome{};
        },
        root};
    // Access is granted, no applications are listed and the microphone has a fixed name. The
    // source is left at its default, which the first test sees journaled as both.
    RecordingSetup setup{recorder::RecordableApplicationsClient::empty(), &commandsAccess,
                         [] { return std::optional<QString>(QStringLiteral("Микрофон Тест")); }};
    QList<ProcessingHandOver> handedOver;
    QStringList awake;
    int released = 0;
};

TEST_F(RecordingCommandsTest, ADoublePressStartsOneRecordingAndAStopWhileStartingIsRefused) {
    // The held gate keeps the start unfinished, so the second press and the stop both arrive while
    // it is pending. It has to be set before the first press.
    script->holdStart = true;
    state.startRecording();
    state.startRecording();
    state.stopRecording();
    EXPECT_TRUE(state.startingRecording());
    EXPECT_EQ(state.route(), Route::add);
    EXPECT_EQ(state.addMode(), AddMode::recording);
    script->startGate->set();
    ASSERT_TRUE(test::waitUntil([&] { return !state.startingRecording(); }));
    EXPECT_TRUE(recording.isRecording()) << "the start completes after the refused stop";
    EXPECT_EQ(script->starts, 1);
    EXPECT_TRUE(state.holdsReservation());
    EXPECT_TRUE(state.recordingMicrophone());
    EXPECT_TRUE(state.recordingSystem());
    EXPECT_EQ(recording.agentSessionID(), "s1");
    const QStringList lines = journal();
    // Two presses give one skip line: the first press starts, and only the second finds a start
    // under way.
    EXPECT_EQ(
        lines.count(QStringLiteral("действие · «Записать» - уже идёт или запускается, нажатие пропущено")),
        1);
    EXPECT_TRUE(lines.contains(QStringLiteral("действие · «Стоп» - записи нет, нажатие пропущено")));
    EXPECT_TRUE(lines.contains(QStringLiteral("действие · «Записать» - источник both")));
    EXPECT_TRUE(lines.contains(QStringLiteral("состояние · запись пошла")));
    EXPECT_EQ(takeSounds(), QStringList{QStringLiteral("play:event_open")});
    EXPECT_EQ(awake, QStringList{QStringLiteral("hold:запись встречи")});
}

TEST_F(RecordingCommandsTest, AStopHandsTheRecordingOverWithItsTitleMarksAndOneStopSound) {
    setup.setSource(AudioSource::app);
    setup.setApp(RunningApp{QStringLiteral("org.example.Meet"), QStringLiteral("Meet"), std::nullopt, true});
    started();
    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // path alone matters: the hand-over is expected to name it as its audio.
    QDir().mkpath(root + QStringLiteral("/s1"));
    QFile(root + QStringLiteral("/s1/mixed-whisper.m4a")).open(QIODevice::WriteOnly);
    // Seconds are set by hand. Two marks at 7 leave one, the mark at 9 is taken back by the undo,
    // and 12 is added, which gives 7 and 12.
    recording.setSeconds(7);
    recording.mark();
    recording.mark();
    recording.setSeconds(9);
    recording.mark();
    recording.undoLastMark();
    recording.setSeconds(12);
    recording.mark();
    EXPECT_EQ(recording.markSeconds(), (QList<int>{7, 12}));
    // Discards the start sound, so the later comparison sees only what the stop plays.
    takeSounds();
    stopped();
    ASSERT_EQ(handedOver.size(), 1);
    const ProcessingHandOver& handOver = handedOver.first();
    EXPECT_EQ(handOver.title, AutoTitle::withDate(QStringLiteral("Meet"), QDateTime::currentDateTime()));
    EXPECT_EQ(handOver.audio, root + QStringLiteral("/s1/mixed-whisper.m4a"));
    EXPECT_EQ(handOver.session, "s1");
    EXPECT_EQ(handOver.marks, (QList<int>{7, 12}));
    EXPECT_TRUE(handOver.reservation.has_value()) << "processing owns the reservation";
    EXPECT_EQ(released, 0);
    EXPECT_TRUE(recording.markSeconds().isEmpty());
    EXPECT_FALSE(recording.isRecording());
    EXPECT_FALSE(state.recordingMicrophone());
    EXPECT_EQ(state.addMode(), AddMode::processing);
    EXPECT_EQ(takeSounds(), QStringList{QStringLiteral("play:event_close")}) << "one stop sound";
    EXPECT_EQ(awake, (QStringList{QStringLiteral("hold:запись встречи"), QStringLiteral("release")}));
    const QStringList milestones = test::readLines(Milestone::filePath());
    EXPECT_EQ(milestones.filter(QStringLiteral("\"record.done\"")).size(), 1);
    EXPECT_EQ(milestones.filter(QStringLiteral("\"record.first\"")).size(), 1);

    // A second recording writes only record.done, and the title of both sources is "Запись".
    state.recordEverything();
    // started() would call startRecording, so the wait for the start is repeated here after
    // recordEverything.
    ASSERT_TRUE(test::waitUntil([&] { return !state.startingRecording(); }));
    QDir().mkpath(root + QStringLiteral("/s2"));
    QFile(root + QStringLiteral("/s2/microphone.caf")).open(QIODevice::WriteOnly);
    stopped();
    ASSERT_EQ(handedOver.size(), 2);
    EXPECT_TRUE(handedOver[1].title.startsWith(QStringLiteral("Запись · ")));
    const QStringList later = test::readLines(Milestone::filePath());
    EXPECT_EQ(later.filter(QStringLiteral("\"record.done\"")).size(), 2);
    EXPECT_EQ(later.filter(QStringLiteral("\"record.first\"")).size(), 1);
}

TEST_F(RecordingCommandsTest, AnUnconfirmedStopStartsNoProcessingAndBlocksTheNextStart) {
    started();
    // Set only after the start has succeeded. The stop throws up captureFailed while the script
    // still reports capturing, and the user is shown the text of captureStopUnconfirmed instead.
    script->stopFails = recorder::RecorderError::Case::captureFailed;
    script->capturing = true;
    stopped();
    EXPECT_TRUE(handedOver.isEmpty());
    EXPECT_EQ(released, 1) << "the worker goes free";
    EXPECT_EQ(state.addMode(), AddMode::idle);
    const QString text =
        recorder::RecorderError(recorder::RecorderError::Case::captureStopUnconfirmed).userText();
    EXPECT_EQ(state.undoNotice(), text);
    ASSERT_FALSE(NoticeCenter::shared().items().isEmpty());
    EXPECT_EQ(NoticeCenter::shared().items().first().title, "Остановка записи не подтверждена");

    // Every later start fails with the same text and its notice-centre entry again.
    state.startRecording();
    // This start is meant to fail, so started() does not fit. The worker hook's failure branch
    // releases the new reservation, which takes released from 1 to 2.
    ASSERT_TRUE(test::waitUntil([&] { return !state.startingRecording(); }));
    EXPECT_FALSE(recording.isRecording());
    EXPECT_EQ(state.undoNotice(), text);
    EXPECT_EQ(state.addMode(), AddMode::idle);
    EXPECT_EQ(released, 2);
    EXPECT_TRUE(journal().contains(QStringLiteral("ОТКАЗ · запись не началась: ") + text));
}

// Fault mended: the widget heard of a stop but never of its end, so a stop that filed no record
// kept «Сохраняю запись…» on it for good; nor did it hear why a recording stopped by itself.
TEST_F(RecordingCommandsTest, TheWidgetHearsWhyARecordingStoppedAndThatItsHandOverIsOver) {
    // Both hooks write to one list, so the comparison also proves that the stop is heard before
    // the end of its hand-over.
    QStringList widget;
    RecordingHooks& hooks = RecordingHooks::shared();
    hooks.widgetRecordStopped = [&](const std::optional<QString>& reason) {
        widget.append(QStringLiteral("stopped: ") + reason.value_or(QStringLiteral("asked")));
    };
    hooks.widgetStopHandedOver = [&] { widget.append(QStringLiteral("handed over")); };
    started();
    // Nobody asks for this stop: the recorder reports the break itself, and the reason reaches the
    // widget with its prefix. The recording is still handed over.
    recorderFront.broke(QStringLiteral("звук пропал"));
    ASSERT_TRUE(test::waitUntil([&] { return widget.size() == 2; }));
    EXPECT_EQ(widget, (QStringList{"stopped: Запись прервалась: звук пропал", "handed over"}));
    EXPECT_EQ(handedOver.size(), 1);

    widget.clear();
    started();
    script->stopFails = recorder::RecorderError::Case::captureFailed;
    script->capturing = true;
    stopped();
    // stopped() may return as soon as the mode is idle, which does not say that the widget has
    // heard the end, so the list gets a wait of its own. The hand-over count of 1 below is left
    // from the first half.
    ASSERT_TRUE(test::waitUntil([&] { return widget.size() == 2; }));
    EXPECT_EQ(widget, (QStringList{"stopped: asked", "handed over"})) << "also when nothing is handed over";
    EXPECT_EQ(handedOver.size(), 1);
}

TEST_F(RecordingCommandsTest, AStartWithNoApplicationOrNoAccessIsRefusedBeforeTheRecorder) {
    // The source is an application but none is chosen. The refusal comes within the call itself,
    // so the checks need no wait.
    setup.setSource(AudioSource::app);
    state.startRecording();
    EXPECT_EQ(state.undoNotice(), "Выбери приложение, звук которого писать");
    EXPECT_FALSE(state.startingRecording());
    EXPECT_EQ(script->starts, 0);

    RecordingSetup blocked{recorder::RecordableApplicationsClient::empty(),
                           []() -> QCoro::Task<bool> { co_return false; },
                           [] { return std::optional<QString>(); }};
    // Loading is asynchronous, and the wait lets the refused access arrive before the state uses
    // this setup. Its source is the default one, so the missing application is not what stops this
    // start.
    blocked.reload();
    ASSERT_TRUE(test::waitUntil([&] { return !blocked.loading(); }));
    state.useRecorder(recorderFront, blocked);
    state.startRecording();
    EXPECT_EQ(state.undoNotice(), "Система не даёт доступ к звуку приложений");
    EXPECT_EQ(script->starts, 0);
    EXPECT_TRUE(journal().contains(QStringLiteral("ОТКАЗ · запись не начата: источник звука недоступен")));

    state.openRecording();
    EXPECT_TRUE(state.appPickerOpen());
    EXPECT_EQ(state.route(), Route::add);
    EXPECT_EQ(state.addMode(), AddMode::idle);
}

TEST_F(RecordingCommandsTest, AMicrophoneFreeRecordingLeavesTheMeterOffAndABrokenCaptureStopsIt) {
    setup.setSource(AudioSource::app);
    setup.setPlusMic(false);
    setup.setApp(RunningApp{QStringLiteral("org.example.Meet"), QStringLiteral("Meet"), std::nullopt, true});
    started();
    EXPECT_FALSE(state.recordingMicrophone());
    EXPECT_TRUE(state.recordingSystem());
    state.togglePause();
    ASSERT_TRUE(test::waitUntil([&] { return recording.isPaused(); }));
    state.togglePause();
    ASSERT_TRUE(test::waitUntil([&] { return !recording.isPaused(); }));
    // Checked after a start, a pause and a resume, so none of the three has turned the meter on.
    EXPECT_EQ(AudioLevels::shared().access(), AudioLevels::Access::unknown);

    // The seconds were never set, so the stop is journaled at 0 s, with the break as its reason.
    recorderFront.broke(QStringLiteral("звук пропал"));
    ASSERT_TRUE(test::waitUntil([&] { return !handedOver.isEmpty(); }));
    EXPECT_FALSE(recording.isRecording());
    EXPECT_EQ(state.undoNotice(), "Запись прервалась: звук пропал");
    EXPECT_TRUE(journal().contains(QStringLiteral("ОТКАЗ · запись прервалась: звук пропал")));
    EXPECT_TRUE(journal().contains(
        QStringLiteral("действие · «Стоп» на 0 с, причина: Запись прервалась: звук пропал")));
}

TEST_F(RecordingCommandsTest, AScreenshotIsKeptUnderItsSecondAndTravelsWithTheRecording) {
    // The folder is passed as a callback, so the recording can ask the recorder for it when it
    // needs it. The hook must be in place before the first screenshot.
    RecordingHooks::shared().shoot = [this](const QString& folder) {
        recording.shoot(folder, [this] { return recorderFront.sessionFolder(); });
    };
    started();
    const QString folder = *recorderFront.sessionFolder();
    recording.setSeconds(75);
    state.screenshot();
    EXPECT_TRUE(recording.shotBusy());
    // The capture of second 75 is still running, so the request at 76 is dropped and the map holds
    // 75 alone. The journal writes 75 s as 01:15.
    recording.setSeconds(76);
    state.screenshot();
    ASSERT_TRUE(test::waitUntil([&] { return !recording.shotBusy(); }));
    const QString path = folder + QStringLiteral("/shots/shot-75.png");
    EXPECT_EQ(recording.shotFiles(), (RecordingState::Shots{{75, path}})) << "one capture at a time";
    EXPECT_EQ(recording.lastShotSecond(), 75);
    EXPECT_EQ(recording.lastShot(), path);
    // Reading the file back shows that a real image was written, not just a path noted.
    EXPECT_FALSE(QImage(path).isNull());
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · снимок экрана на 01:15")));

    state.togglePause();
    ASSERT_TRUE(test::waitUntil([&] { return recording.isPaused(); }));
    state.screenshot();
    EXPECT_FALSE(recording.shotBusy()) << "a paused recording takes none";
    state.togglePause();
    ASSERT_TRUE(test::waitUntil([&] { return !recording.isPaused(); }));

    // mkpath also succeeds when the folder exists already, as it may after the screenshot. The
    // empty audio file gives the stop something to hand over along with the shots.
    QDir().mkpath(folder);
    QFile(folder + QStringLiteral("/mixed-whisper.m4a")).open(QIODevice::WriteOnly);
    stopped();
    ASSERT_EQ(handedOver.size(), 1);
    EXPECT_EQ(handedOver.first().shots, (std::map<int, QString>{{75, path}}));
}

} // namespace
