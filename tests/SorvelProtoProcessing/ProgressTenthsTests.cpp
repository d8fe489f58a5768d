// How a run reports transcription progress and a failed transcription: the fractions are given
// exactly by a scripted transcription in place of the worker, everything else is the real state,
// library, marks store and journal.
#include "JournalFiles.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Notices/NoticeCenter.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "SorvelProto/Processing/ProcessingState.h"
#include "SorvelProto/Processing/RecordMarks.h"
#include "SorvelProto/Processing/Reprocessing.h"
#include "SorvelProto/Processing/Retranscribe.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelWhisper/TranscriptionResult.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "support/EventLoop.h"
#include "support/LibraryTask.h"
#include "support/TestHome.h"
#include "support/Tone.h"

#include <QCoro/QCoroTimer>
#include <QDBusConnection>
#include <QDir>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using namespace std::chrono_literals;

// The fixture puts a scripted transcription under a real ProcessingState. The run hands over its
// progress callback, which is kept in report, and the test calls it with the fractions it wants;
// setting outcome then ends the transcription with that error. The state made by make() holds
// plain pointers to the library, marks and keeper here, so it must be gone before the fixture is,
// as a local of the test body is.
class ProgressTenthsTest : public test::HomeTest {
protected:
    ProgressTenthsTest() {
        // The sink is static, so it outlives this fixture and has to be taken back in the
        // destructor.
        TransientNotice::setSink([](const QString&) {});
        QDir().mkpath(folder);
        test::Tone{440, 3, 16000, 1, 0.4}.writeWav(audio);
    }
    ~ProgressTenthsTest() override {
        TransientNotice::setSink({});
        // Some tests make this shared hook throw. Clearing it here and not at the end of a test
        // also covers a failed ASSERT, which leaves the test body early; a hook left in place
        // would refuse marks in the tests that follow.
        LibraryHooks::shared().attachMarks = {};
    }

    std::unique_ptr<ProcessingState> make() {
        ProcessingState::Dependencies parts;
        // The lambda is a coroutine that reads its capture through the lambda object, so the state
        // that owns the lambda must live until the transcription ends.
        parts.transcribe = [this](QString, std::optional<BatchTranscriptionReservation>,
                                  std::function<void(double)> progress,
                                  std::stop_token) -> QCoro::Task<whisper::TranscriptionResult> {
            // Besides giving the test its callback, a filled report is the sign the tests wait for
            // that the transcription has really begun.
            report = std::move(progress);
            // Each sleep gives the event loop back to the test, which runs on the same loop and
            // sets outcome between two wakes. Waiting without a sleep would hang both.
            while (!outcome) {
                auto nap = QCoro::sleepFor(20ms);
                co_await nap;
            }
            // The error is the only way out, and outcome is not cleared, so any later
            // transcription in the same test fails at once without sleeping.
            throw *outcome;
        };
        parts.library = &library;
        parts.marks = &marks;
        parts.keepAwake = &keeper;
        return std::make_unique<ProcessingState>(std::move(parts));
    }
    // Reads the journal afresh at each call and keeps the lines that contain the part, without
    // their times so that they can be compared exactly.
    [[nodiscard]] QStringList lines(const QString& part) const {
        return test::withoutTimes(test::readLines(Trace::filePath())).filter(part);
    }

    // The order matters: audio is built from folder, and folder from the home of the base class,
    // which exists before these members.
    QString folder = home.path() + QStringLiteral("/session");
    QString audio = folder + QStringLiteral("/mixed-whisper.wav");
    Library library;
    RecordMarks marks{home.path() + QStringLiteral("/marks.json"), std::nullopt, [](int) { return QList<int>(); }};
    // No connection is registered under this name, so the keeper gets a disconnected bus and the
    // desktop is left alone. Its holders are still counted, which is what the tests check.
    KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
    std::function<void(double)> report;
    // Empty means that the transcription is still running.
    std::optional<whisper::TranscriptionSupervisionError> outcome;
};

TEST_F(ProgressTenthsTest, EachNewTenthIsJournalledAndStoredOnceAndAFailureTellsItsCode) {
    auto state = make();
    state->start(QStringLiteral("Созвон"), audio, std::nullopt, QDateTime::currentDateTimeUtc(), 3, {}, {}, {},
                 std::nullopt);
    const int item = *state->producedItem();
    // The callback arrives only once the transcription has begun, and calling an empty
    // std::function would throw.
    ASSERT_TRUE(test::waitUntil([&] { return bool(report); }, 10s));
    EXPECT_EQ(state->step(), ProcessStep::transcribing);

    struct Step {
        double fraction;
        int shown;
        std::optional<double> stored;
    };
    // A report is stored when its tenth differs from that of the last one. So 0.03 is stored as
    // the first, 0.07 lies in the same tenth and is not, 0.10 opens a new one, and 0.45 stays in
    // that of 0.42. A full 1.0 is held at 99 while the run is still going. Not-a-number counts as
    // 0, and going back from the last tenth to the first is a change too, so it is stored.
    const std::vector<Step> steps{{0.03, 3, 0.03}, {0.07, 7, std::nullopt}, {0.10, 10, 0.10},
                                  {0.42, 42, 0.42}, {0.45, 45, std::nullopt}, {1.0, 99, 0.99},
                                  {std::nan(""), 0, 0.0}};
    std::optional<double> last = library.processingState(item)->progress;
    for (const Step& step : steps) {
        report(step.fraction);
        ASSERT_TRUE(test::waitUntil([&] { return state->progress() == step.shown; }, 5s)) << step.fraction;
        const std::optional<double> now = library.processingState(item)->progress;
        if (step.stored) {
            EXPECT_DOUBLE_EQ(now.value_or(-1), *step.stored) << step.fraction;
            last = now;
        } else {
            EXPECT_EQ(now, last) << step.fraction << ": the same tenth is not stored again";
        }
    }
    // Seven reports give five lines, one for each stored step. The journal tells the reported
    // 100%, though the state shows 99 and the library holds 0.99 for it.
    EXPECT_EQ(lines(QStringLiteral("расшифровка · ")),
              (QStringList{QStringLiteral("состояние · расшифровка · 3%"), QStringLiteral("состояние · расшифровка · 10%"),
                           QStringLiteral("состояние · расшифровка · 42%"), QStringLiteral("состояние · расшифровка · 100%"),
                           QStringLiteral("состояние · расшифровка · 0%")}));

    // The sleeping transcription sees this at its next wake and throws it into the run.
    outcome = whisper::TranscriptionSupervisionError::workerFailed(whisper::BatchTranscriptionFailureCode::chunkLost);
    ASSERT_TRUE(test::waitUntil([&] { return !state->isBusy(); }, 10s));
    EXPECT_EQ(lines(QStringLiteral("processing.failed")),
              QStringList{QStringLiteral("ОТКАЗ · processing.failed code=chunk_lost")});
    EXPECT_EQ(library.processingState(item)->phase, ProcessingPhase::failed);
    EXPECT_TRUE(state->failure().has_value());
    EXPECT_FALSE(state->active());
    EXPECT_EQ(keeper.holders(), 0);
    const auto& notices = NoticeCenter::shared().items();
    // The notice centre is shared and may hold other notices, so the test looks for one that
    // matches instead of counting them.
    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [&](const Notice& notice) {
        return notice.title == QStringLiteral("Расшифровка не удалась") && notice.detail == *state->failure();
    }));

    // A report of the ended attempt changes nothing.
    report(0.8);
    // Gives a late report time to come through the event loop. Without the wait the check could
    // pass before the report was handled. The 0 is what the last step left, while an accepted 0.8
    // would show 80.
    test::spin(100ms);
    EXPECT_EQ(state->progress(), 0);
}

// The worker's last progress and its terminal event, read in one go, are handled back to back
// with no turn of the event loop between them, and the transcription's end reaches the run
// through the event loop, as the supervisor's request completes: the reports are journalled
// before the worker's terminal line all the same.
TEST_F(ProgressTenthsTest, TheWorkersReportsAreJournalledBeforeItsTerminalLine) {
    // Static, so that the transcription lambda below can use it without capturing it.
    static const QString terminal =
        QStringLiteral("worker.request.terminal request=1 outcome=success elapsed=0");
    ProcessingState::Dependencies parts;
    parts.transcribe = [](QString, std::optional<BatchTranscriptionReservation>,
                          std::function<void(double)> progress,
                          std::stop_token) -> QCoro::Task<whisper::TranscriptionResult> {
        // The event lives in the coroutine's frame, as do the parameters. The timer's lambda holds
        // them by reference, which works because the coroutine stays suspended at the await until
        // that lambda has set the event.
        async::Event ended;
        QTimer::singleShot(10ms, [&] {
            progress(0.5);
            progress(1.0);
            BatchTranscriptionRuntime::journalLine(terminal);
            ended.set();
        });
        co_await ended;
        co_return whisper::TranscriptionResult{};
    };
    parts.library = &library;
    parts.marks = &marks;
    parts.keepAwake = &keeper;
    ProcessingState state(std::move(parts));
    state.start(QStringLiteral("Созвон"), audio, std::nullopt, QDateTime::currentDateTimeUtc(), 3, {}, {}, {},
                std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !state.isBusy(); }, 10s));
    static const QRegularExpression told(
        QStringLiteral("расшифровка · [0-9]+%$|worker\\.request\\.terminal"));
    // Both kinds of line are taken from one reading of the journal in their original order, since
    // it is the order between them that is tested.
    const QStringList journal = test::withoutTimes(test::readLines(Trace::filePath()));
    EXPECT_EQ(journal.filter(told).join(QLatin1Char('\n')).toStdString(),
              (QStringList{QStringLiteral("состояние · расшифровка · 50%"),
                           QStringLiteral("состояние · расшифровка · 100%"),
                           QStringLiteral("состояние · ") + terminal})
                  .join(QLatin1Char('\n'))
                  .toStdString())
        << journal.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ProgressTenthsTest, ARecordingWithoutAudioMakesNoRecord) {
    auto state = make();
    // A mark at 5 seconds is passed on purpose: even with something to keep, no record may be made
    // without audio. The refusal happens inside start, so the checks follow without any waiting.
    state->start(QStringLiteral("Пусто"), std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc(), 0, {5}, {},
                 {}, std::nullopt);
    EXPECT_EQ(library.recordedCount(), 0);
    EXPECT_EQ(state->failure(), QStringLiteral("Запись не сохранилась - расшифровывать нечего"));
    EXPECT_FALSE(state->active());
    EXPECT_FALSE(state->isBusy());
    EXPECT_EQ(lines(QStringLiteral("processing.audio_missing")).size(), 1);
}

TEST_F(ProgressTenthsTest, WaitingRecordingsThatCannotBeBegunAgainDoNotStallTheLine) {
    auto state = make();
    // Each recording gets a folder, an audio file and a session id of its own, so the library
    // cannot take two of them for the same recording.
    const auto begin = [&](const QString& session, const QList<int>& seconds) {
        const QString folder = home.path() + QLatin1Char('/') + session;
        QDir().mkpath(folder);
        test::Tone{440, 3, 16000, 1, 0.4}.writeWav(folder + QStringLiteral("/mixed-whisper.wav"));
        state->start(session, folder + QStringLiteral("/mixed-whisper.wav"), session, QDateTime::currentDateTimeUtc(),
                     3, seconds, {}, {}, std::nullopt);
    };
    begin(QStringLiteral("first"), {});
    // The first recording must be past its own begin before the hook starts to refuse, and it must
    // still be running for the next two to wait behind it.
    ASSERT_TRUE(test::waitUntil([&] { return bool(report); }, 10s));
    begin(QStringLiteral("second"), {5});
    begin(QStringLiteral("third"), {7});
    EXPECT_EQ(state->waiting(), 2);
    // The marks store refuses from now on: neither waiting recording can be begun again.
    LibraryHooks::shared().attachMarks = [](const QList<int>&, int) {
        throw whisper::TranscriptionSupervisionError::interrupted();
    };
    // Ending the first run sets the line moving: the second is taken and refused, then the third,
    // and only then is the state no longer busy.
    outcome = whisper::TranscriptionSupervisionError::workerUnavailable();
    ASSERT_TRUE(test::waitUntil([&] { return !state->isBusy(); }, 10s)) << "the line stalled";
    // Two and two: each waiting recording is taken from the line once, and a refused one is not
    // put back.
    EXPECT_EQ(lines(QStringLiteral("processing.dequeue")).size(), 2);
    EXPECT_EQ(lines(QStringLiteral("processing.durable_begin_failed")).size(), 2);
    // The message is that of the last recording refused, not the worker's error that ended the
    // first.
    EXPECT_TRUE(state->failure()->startsWith(QStringLiteral("Запись сохранена, но не удалось закрепить её в библиотеке: ")));
    EXPECT_EQ(state->waiting(), 0);
    EXPECT_EQ(keeper.holders(), 0);
}

TEST_F(ProgressTenthsTest, ARetranscriptionWhoseAttachmentsFailLeavesNoPendingAttemptBehind) {
    QStringList told;
    TransientNotice::setSink([&](const QString& text) { told.append(text); });
    // Retranscription starts from a record whose earlier attempt is over, so one is begun and then
    // failed. The failure names the attempt it belongs to, and that id is read back from the
    // record.
    const int item = sorvel::test::written(library.beginProcessing(
        ProcessingIdentity::recording(QStringLiteral("session")), QStringLiteral("Созвон"),
        QDateTime::currentDateTimeUtc(), 3, audio, QStringLiteral("mac"), {5}, {}));
    sorvel::test::written(library.failProcessing(ProcessingFailure::transcriptionFailed, item,
                                                 *library.processingState(item)->attemptID));
    LibraryHooks::shared().attachMarks = [](const QList<int>&, int) {
        throw whisper::TranscriptionSupervisionError::interrupted();
    };
    Reprocessing indicator{nullptr};
    Retranscribe retranscribe({[](QString, std::optional<BatchTranscriptionReservation>, std::function<void(double)>,
                                  std::stop_token) -> QCoro::Task<whisper::TranscriptionResult> {
                                   throw whisper::TranscriptionSupervisionError::workerUnavailable();
                                   // Not reached, but it makes the lambda a coroutine. Without it
                                   // the error would be thrown by the call itself and not come out
                                   // of the awaited task.
                                   co_return {};
                               },
                               &library, &keeper, &indicator, {}});
    // The refusal is known when run returns, so what it must release can be checked straight away.
    EXPECT_FALSE(retranscribe.run(*library.item(item)));
    ASSERT_TRUE(told.last().startsWith(QStringLiteral("Не удалось сохранить повторный разбор: ")));
    EXPECT_EQ(library.processingState(item)->phase, ProcessingPhase::failed);
    // The reason is now the failed save, replacing the transcriptionFailed set above, so the
    // refused attempt was closed and not left open.
    EXPECT_EQ(library.processingState(item)->failure, ProcessingFailure::persistenceFailed);
    EXPECT_EQ(keeper.holders(), 0);
    EXPECT_FALSE(indicator.running());

    // The next retranscription is not refused as if the record were still being processed.
    LibraryHooks::shared().attachMarks = {};
    // True means only that the retranscription was started. It then fails through the worker's
    // error, which the record shows once the indicator stops.
    EXPECT_TRUE(retranscribe.run(*library.item(item)));
    ASSERT_TRUE(test::waitUntil([&] { return !indicator.running(); }, 10s));
    EXPECT_EQ(library.processingState(item)->failure, ProcessingFailure::workerUnavailable);
    // One line for two runs: the run refused before its transcription is not journalled under this
    // name.
    EXPECT_EQ(lines(QStringLiteral("retranscribe.failed")).size(), 1);
    EXPECT_EQ(keeper.holders(), 0);
}

} // namespace
