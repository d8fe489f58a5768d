// The application's recorder front over a scripted recorder, for what a sound server cannot be
// made to do on demand: a stop it does not confirm, a pause that breaks the session for good, a
// rescue from the track files, answers that arrive after the session moved on, a start that never
// answers. The happy path runs on the real recorder in the window tests.

#include "ScriptedRecorder.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace sorvel::proto {
namespace {

using recorder::RecorderError;
using recorder::RecordingRescue;
using recorder::RecordingSessionMetadata;
using recorder::RecordingSessionState;
using Case = RecorderError::Case;
using test::Script;
using test::scripted;

class RecorderFrontTest : public test::HomeTest {
protected:
    RecorderFrontTest() {
        recorderFront.deadline = std::chrono::milliseconds(300);
        QDir().mkpath(root);
    }
    bool start() { return test::runTask(recorderFront.start({})); }
    RecorderStopOutcome stop() { return test::runTask(recorderFront.stop()); }
    // A track file of the current session.
    void track(const char* name) {
        const QString folder = root + QStringLiteral("/s%1").arg(script->session);
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    const QString root = home.path() + QStringLiteral("/data/Recordings");
    std::shared_ptr<Script> script = std::make_shared<Script>();
    Recorder recorderFront{
        scripted(script),
        [s = script](recorder::RecordingSessionID) -> QCoro::Task<RecordingRescue::Outcome> {
            ++s->rescues;
            co_return s->rescue;
        },
        root};
    const QString unconfirmed = RecorderError(Case::captureStopUnconfirmed).userText();
};

TEST_F(RecorderFrontTest, EachWayAStopCanEndSaysWhatCanBeTranscribed) {
    using Kind = RecorderStopOutcome::Case;
    struct Row {
        const char* name;
        std::optional<Case> stopFails;
        bool capturing;
        RecordingRescue::Outcome::Kind rescue;
        std::vector<const char*> tracks;
        Kind outcome;
        const char* audio;
        std::optional<QString> failure;
        bool stopUnconfirmed;
        int rescues;
    };
    const Row rows[] = {
        {"stopped, mixed and microphone on disk",
         std::nullopt,
         false,
         RecordingRescue::Outcome::Kind::nothing,
         {"mixed-whisper.m4a", "microphone.caf"},
         Kind::completed,
         "mixed-whisper.m4a",
         std::nullopt,
         false,
         0},
        {"stopped, system and microphone only",
         std::nullopt,
         false,
         RecordingRescue::Outcome::Kind::nothing,
         {"system.m4a", "microphone.caf"},
         Kind::completed,
         "system.m4a",
         std::nullopt,
         false,
         0},
        {"stopped, no track at all",
         std::nullopt,
         false,
         RecordingRescue::Outcome::Kind::nothing,
         {},
         Kind::completed,
         nullptr,
         std::nullopt,
         false,
         0},
        {"stop fails, capture still runs",
         Case::captureFailed,
         true,
         RecordingRescue::Outcome::Kind::found,
         {"mixed-whisper.m4a"},
         Kind::unconfirmed,
         nullptr,
         unconfirmed,
         true,
         0},
        {"stop fails, tracks rescued",
         Case::captureFailed,
         false,
         RecordingRescue::Outcome::Kind::rebuilt,
         {"microphone.caf"},
         Kind::recovered,
         "mixed-whisper.m4a",
         QStringLiteral("Захват прервался, но запись уцелела - расшифровываю её"),
         false,
         1},
        {"stop fails, nothing to rescue",
         Case::writerFailed,
         false,
         RecordingRescue::Outcome::Kind::nothing,
         {},
         Kind::failed,
         nullptr,
         RecorderError(Case::writerFailed).userText(),
         false,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        *script = {};
        script->session = 10 + int(&row - rows);
        ASSERT_TRUE(start());
        const RecordingSessionMetadata before = *recorderFront.session();
        for (const char* name : row.tracks)
            track(name);
        script->stopFails = row.stopFails;
        script->capturing = row.capturing;
        const QString folder = root + QStringLiteral("/s%1/").arg(script->session);
        script->rescue = {row.rescue,
                          row.rescue == RecordingRescue::Outcome::Kind::nothing
                              ? QString()
                              : folder + QStringLiteral("mixed-whisper.m4a"),
                          {}};
        const RecorderStopOutcome outcome = stop();
        EXPECT_EQ(outcome.kind, row.outcome);
        EXPECT_EQ(outcome.audio,
                  row.audio ? std::optional<QString>(folder + QLatin1String(row.audio)) : std::nullopt);
        EXPECT_EQ(recorderFront.failure(), row.failure);
        EXPECT_EQ(recorderFront.stopUnconfirmed(), row.stopUnconfirmed);
        EXPECT_EQ(script->rescues, row.rescues);
        EXPECT_FALSE(recorderFront.session().has_value()) << "the closing step ends the session";
        EXPECT_FALSE(
            recorderFront.recordedSeconds(QDateTime::currentDateTimeUtc(), [](double t) { return t; }));
        if (row.outcome == Kind::recovered) EXPECT_EQ(recorderFront.finished(), before);
        if (row.outcome == Kind::unconfirmed) {
            // Blocked until a later stop clears it; the native recorder is not even asked.
            const int starts = script->starts;
            EXPECT_FALSE(start());
            EXPECT_EQ(recorderFront.failure(), unconfirmed);
            EXPECT_EQ(script->starts, starts);
            script->capturing = false;
            script->stopFails = Case::notRecording;
            EXPECT_EQ(stop().kind, Kind::failed);
            EXPECT_FALSE(recorderFront.stopUnconfirmed());
            script->stopFails.reset();
        }
    }
}

TEST_F(RecorderFrontTest, AnswersThatArriveAfterTheSessionMovedOnChangeNothing) {
    // A second start while one runs never reaches the native recorder.
    ASSERT_TRUE(start());
    EXPECT_FALSE(start());
    EXPECT_EQ(recorderFront.failure(), "Дождись завершения предыдущей записи");
    EXPECT_EQ(script->starts, 1);

    // A pause whose answer comes after a stop began: false, and the session stays as it was.
    script->holdPause = true;
    script->holdStop = true;
    auto outcome = std::make_shared<test::Outcome<bool>>();
    auto pausing = test::capture(recorderFront.pause(), outcome);
    const RecordingSessionMetadata running = *recorderFront.session();
    auto stopOutcome = std::make_shared<test::Outcome<RecorderStopOutcome>>();
    auto stopping = test::capture(recorderFront.stop(), stopOutcome);
    // A second stop while the first runs is refused and touches nothing.
    EXPECT_EQ(test::runTask(recorderFront.stop()).kind, RecorderStopOutcome::Case::failed);
    script->pauseGate->set();
    ASSERT_TRUE(test::waitUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->value, false);
    EXPECT_EQ(recorderFront.session(), running) << "the stale answer did not replace the session";
    script->stopGate->set();
    ASSERT_TRUE(test::waitUntil([&] { return stopOutcome->done; }));
    EXPECT_EQ(stopOutcome->value->kind, RecorderStopOutcome::Case::completed);
    EXPECT_EQ(stopOutcome->value->session->id, running.id);
    EXPECT_EQ(script->stops, 1);
    EXPECT_FALSE(recorderFront.failure());
}

TEST_F(RecorderFrontTest, APauseThatBreaksTheSessionIsTerminalAndAnOrdinaryOneIsNot) {
    ASSERT_TRUE(start());
    script->pauseFails = Case::captureFailed;
    script->state = RecordingSessionState::Name::recording;
    EXPECT_FALSE(test::runTask(recorderFront.pause()));
    EXPECT_EQ(recorderFront.failure(), RecorderError(Case::captureFailed).userText());
    EXPECT_FALSE(recorderFront.terminalFailure());

    script->state = RecordingSessionState::failed(Case::captureFailed);
    script->capturing = true;
    EXPECT_FALSE(test::runTask(recorderFront.resume()));
    EXPECT_TRUE(recorderFront.terminalFailure());
    EXPECT_TRUE(recorderFront.stopUnconfirmed());

    // During a pause the recorded time stands still, and it is never negative.
    script->pauseFails.reset();
    script->capturing = false;
    ASSERT_TRUE(test::runTask(recorderFront.pause()));
    EXPECT_GE(*recorderFront.recordedSeconds(QDateTime::currentDateTimeUtc(),
                                             [](double t) { return std::floor(t); }),
              0);
}

TEST_F(RecorderFrontTest, AStartThatNeverAnswersFailsAtItsDeadlineAndIsStoppedWhenItAnswersLate) {
    script->holdStart = true;
    EXPECT_FALSE(start());
    EXPECT_EQ(recorderFront.failure(), RecorderError(Case::captureFailed).userText());
    EXPECT_FALSE(recorderFront.session().has_value());
    EXPECT_FALSE(recorderFront.stopUnconfirmed());
    // The late answer's capture is stopped, since nobody is waiting for it.
    script->startGate->set();
    EXPECT_TRUE(test::waitUntil([&] { return script->stops == 1; }));
    EXPECT_FALSE(recorderFront.session().has_value());

    // A start refused while the capture still runs blocks later starts.
    script->holdStart = false;
    script->startFails = Case::alreadyRecording;
    script->capturing = true;
    EXPECT_FALSE(start());
    EXPECT_TRUE(recorderFront.stopUnconfirmed());
    EXPECT_EQ(recorderFront.failure(), unconfirmed);
}

TEST_F(RecorderFrontTest, ACaptureFailureReportedDuringTheSessionReachesTheRootStateOnce) {
    QStringList broke;
    recorderFront.onBroke = [&](const QString& reason) { broke.append(reason); };
    recorderFront.broke(QStringLiteral("до записи"));
    EXPECT_TRUE(broke.isEmpty()) << "nothing runs yet";
    ASSERT_TRUE(start());
    recorderFront.broke(QStringLiteral("Микрофон отключился"));
    EXPECT_EQ(broke, QStringList{QStringLiteral("Микрофон отключился")});
    EXPECT_EQ(recorderFront.failure(), "Микрофон отключился");
}

// Fault mended: a full disk was told as «Не удалось записать локальный аудиофайл.», with nothing of
// the disk nor of what was kept.
TEST_F(RecorderFrontTest, AReportedFailureIsToldInItsOwnWordsAndAFullDiskWithWhatWasKept) {
    QStringList broke;
    recorderFront.onBroke = [&](const QString& reason) { broke.append(reason); };
    ASSERT_TRUE(start());
    ASSERT_TRUE(script->failures);
    script->failures(RecorderError(Case::writerFailed));
    ASSERT_TRUE(test::waitUntil([&] { return broke.size() == 1; }));
    EXPECT_EQ(broke.last(), "Не удалось записать локальный аудиофайл.");
    script->failures(RecorderError(Case::diskFull));
    ASSERT_TRUE(test::waitUntil([&] { return broke.size() == 2; }));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^На диске не осталось места - сохранено \\d+ с записи$"),
                                   QRegularExpression::UseUnicodePropertiesOption)
                    .match(broke.last())
                    .hasMatch())
        << broke.last().toStdString();

    const std::pair<int, const char*> lengths[] = {{0, "0 с"},          {59, "59 с"},
                                                   {60, "1 мин"},       {134, "2 мин 14 с"},
                                                   {3600, "1 ч 0 мин"}, {3959, "1 ч 5 мин"}};
    for (const auto& [seconds, text] : lengths)
        EXPECT_EQ(Recorder::keptLength(seconds), text) << seconds;
}

// Fault mended: on a busy machine «сохранено 10 с» was said of a recording that kept 11.6 s: the
// length was counted to the moment it was told, and the recording ran on until the stop reached the
// capture. The capture ends the tracks where the disk filled and says their length: that is what is
// told, and the recording's time, its record's length, stays there.
TEST_F(RecorderFrontTest, AFullDiskTheCaptureEndedIsToldWithTheLengthItEndedAt) {
    QStringList broke;
    recorderFront.onBroke = [&](const QString& reason) { broke.append(reason); };
    ASSERT_TRUE(start());
    ASSERT_TRUE(script->failures);
    script->failures(RecorderError::diskFullAfter(37.6));
    ASSERT_TRUE(test::waitUntil([&] { return broke.size() == 1; }));
    EXPECT_EQ(broke.last(), "На диске не осталось места - сохранено 37 с записи");
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(120);
    EXPECT_EQ(recorderFront.recordedSeconds(later, [](double t) { return std::round(t); }), 38);
}

// Fault mended: a system sound that began late in the recording was said only in the journal. The
// line that says so becomes the live page's notice, every other line leaves it as it is, and the
// next recording starts without it.
TEST_F(RecorderFrontTest, ALateStartOfTheSystemsSoundIsToldOnTheLivePageUntilTheNextRecording) {
    using recorder::CaptureEvent;
    using Side = CaptureEvent::Side;
    using Level = CaptureEvent::Level;
    const QString late = QStringLiteral("монитор speakers.monitor отдаёт звук с 1870 мс записи - ") +
                         CaptureEvent::lateStartWords;
    const QString notice = QStringLiteral("Звук системы записан с 1,9 с: что звучало раньше, не попало в запись");
    struct Row {
        const char* name;
        CaptureEvent event;
        QString expected;
    };
    const Row rows[] = {
        {"the late start", {Side::systemAudio, Level::failure, late}, notice},
        {"a start in time", {Side::systemAudio, Level::info, QStringLiteral("монитор speakers.monitor отдаёт звук с 12 мс записи")}, {}},
        {"the microphone's line", {Side::microphone, Level::failure, late}, {}},
        {"another failure", {Side::systemAudio, Level::failure, QStringLiteral("монитор speakers.monitor отказал - звук этого устройства берётся по потокам")}, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Recorder::lateStartNotice(row.event), row.expected) << row.name;

    ASSERT_TRUE(start());
    ASSERT_TRUE(script->events);
    script->events(rows[1].event);
    script->events({Side::systemAudio, Level::failure, late});
    ASSERT_TRUE(test::waitUntil([&] { return recorderFront.startNotice() == notice; }));
    script->events(rows[3].event);
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(recorderFront.startNotice(), notice) << "another line leaves it";
    track("microphone.caf");
    (void)stop();
    ASSERT_TRUE(start());
    EXPECT_EQ(recorderFront.startNotice(), "") << "the next recording starts without it";
}

} // namespace
} // namespace sorvel::proto
