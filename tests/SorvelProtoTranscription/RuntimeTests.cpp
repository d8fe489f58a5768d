// The meeting model's readiness, warmth and texts, with stand-in workers.

#include "RuntimeFixture.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperError.h"
#include "SupervisorFixture.h"

#include <csignal>

namespace sorvel::test {
namespace {

using proto::BatchTranscriptionRuntime;
using proto::BatchTranscriptionRuntimeFailure;
using whisper::BatchTranscriptionFailureCode;
using whisper::WhisperRuntimeActivity;

const QString coldText = QStringLiteral(
    "Готовлю модель встреч под этот компьютер: после установки или обновления это может занять до 30 минут.");
const QString warmText = QStringLiteral("Загружаю модель встреч на этом компьютере. После каждого запуска "
                                        "приложения это занимает несколько минут.");
const QString downloadText = QStringLiteral("Скачиваю и проверяю локальную модель встреч.");

// What the settings would show at each change of the state.
struct Shown {
    QString status;
    QString explanation;
    // Lets a whole recorded sequence be compared in one expectation, so an extra, missing or
    // repeated change fails the test.
    friend bool operator==(const Shown&, const Shown&) = default;
};

class RuntimeStatusTest : public RuntimeTest {
protected:
    // Returns the texts before the start, then one entry per stateChanged until the model is
    // ready. The state must therefore be the one the test wants as its first entry when this is
    // called.
    std::vector<Shown> follow() {
        std::vector<Shown> shown{{runtime->statusText(), runtime->preparationText().value_or(QString())}};
        // The slot writes to a local by reference, and the runtime serves as the context object so
        // that the disconnect can name it as receiver.
        QObject::connect(
            runtime.get(), &BatchTranscriptionRuntime::stateChanged, runtime.get(), [this, &shown] {
                shown.push_back({runtime->statusText(), runtime->preparationText().value_or(QString())});
            });
        runtime->startPreparation();
        // A second start while one runs changes nothing.
        runtime->startPreparation();
        EXPECT_TRUE(waitForState(State::Case::ready)) << trace.text();
        // The runtime lives on after this function. Left connected, its next state change would
        // write through a reference to a vector that may be gone.
        QObject::disconnect(runtime.get(), &BatchTranscriptionRuntime::stateChanged, runtime.get(), nullptr);
        return shown;
    }
};

// Nine texts come from nine scripted steps, but not one for one: the first two precede the
// provisioning steps, and neither launched nor ready adds an entry of its own.
TEST_F(RuntimeStatusTest, AColdPreparationThatDownloadsShowsEachStepAndRemembersTheSystem) {
    setWarm(false);
    // The values probe the edges of the percentage: none shows the plain download text, 0.005 is
    // still the beginning, 0.999 is cut down to 99% and 1.5 is capped at 100%.
    make(QStringList{
        QStringLiteral("launched,provisioning,provisioning=0.005,provisioning=0.5,provisioning=0.999,"
                       "provisioning=1.5,preparing,ready,prepared")});
    EXPECT_EQ(follow(), (std::vector<Shown>{
                            {"Не подготовлена", {}},
                            {"Запускаю", coldText},
                            {"Скачиваю модель", downloadText},
                            {"Начинаю скачивание", downloadText},
                            {"Скачиваю 50%", downloadText},
                            {"Скачиваю 99%", downloadText},
                            {"Скачиваю 100%", downloadText},
                            {"Готовлю под этот компьютер", coldText},
                            {"Готова", {}},
                        }));
    // Each of the five provisioning events writes a line, whatever its progress. The ready step
    // writes none, and the outcome comes only with the terminal.
    EXPECT_EQ(trace.starting(QStringLiteral("batch.preflight")),
              (QStringList{"batch.preflight phase=launched", "batch.preflight phase=provisioning",
                           "batch.preflight phase=provisioning", "batch.preflight phase=provisioning",
                           "batch.preflight phase=provisioning", "batch.preflight phase=provisioning",
                           "batch.preflight phase=runtime_preparing", "batch.preflight outcome=ready"}));
    // The preparation began cold, so this warmth was stored by its success.
    EXPECT_TRUE(isWarm());
    EXPECT_FALSE(runtime->preparingCold());
    ASSERT_EQ(reports->size(), 1u);
    EXPECT_TRUE(reports->at(0).downloaded);
}

TEST_F(RuntimeStatusTest, AWarmPreparationLoadsAndADownloadMakesItCold) {
    setWarm(true);
    make(QStringList{});
    EXPECT_EQ(follow(), (std::vector<Shown>{
                            {"Не подготовлена", {}},
                            {"Запускаю", warmText},
                            {"Загружаю на этом компьютере", warmText},
                            {"Готова", {}},
                        }));
    EXPECT_TRUE(isWarm());

    // A download during a warm preparation forgets the system at once.
    make(QStringList{QStringLiteral("launched,provisioning=0.3,sleep=200,preparing,ready,prepared")});
    runtime->startPreparation();
    EXPECT_FALSE(runtime->preparingCold());
    // The script sleeps 200 ms after its progress line, which gives this poll time to see the
    // provisioning phase before preparing replaces it.
    ASSERT_TRUE(waitUntil([&] {
        return runtime->state().phase.kind == proto::BatchTranscriptionPreparationPhase::Case::provisioning;
    })) << trace.text();
    // The same preparation was warm a moment ago; the change comes while it still runs, so a
    // failure after the download would not leave the old warmth behind.
    EXPECT_TRUE(runtime->preparingCold());
    EXPECT_FALSE(isWarm());
    ASSERT_TRUE(waitForState(State::Case::ready));
    EXPECT_TRUE(isWarm());
}

// Each case starts warm and fails in its own way. Warmth is dropped when the worker fails,
// vanishes or answers with damage, and kept when the failure says nothing about the prepared
// model: a cancel, no worker to start, or a recognizer in use.
TEST_F(RuntimeStatusTest, AFailedPreparationShowsItsFailureAndForgetsWarmthWhenItMayBeTheSystems) {
    const struct {
        const char* name;
        QStringList arguments;
        // Points the client at a path that does not exist; the arguments are then not used.
        bool missingWorker;
        // Holds the recognizer's live lease during the start, so the preparation is refused as
        // busy.
        bool liveCaptions;
        BatchTranscriptionRuntimeFailure failure;
        const char* text;
        // The text after "outcome=" in the journal. It is a fixed code, apart from the text shown
        // to the user.
        const char* journal;
        // Whether the warmth set before the start is still there after the failure.
        bool staysWarm;
    } cases[] = {
        {"model unavailable",
         {"launched,fail=modelUnavailable,exit=0"},
         false,
         false,
         BatchTranscriptionRuntimeFailure::workerFailed(BatchTranscriptionFailureCode::modelUnavailable),
         "Модель встреч не подготовилась",
         "worker_modelUnavailable",
         false},
        {"chunk lost",
         {"launched,fail=chunkLost,exit=0"},
         false,
         false,
         BatchTranscriptionRuntimeFailure::workerFailed(BatchTranscriptionFailureCode::chunkLost),
         "Компонент распознавания не смог подготовить модель",
         "worker_chunkLost",
         false},
        {"cancelled",
         {"launched,fail=cancelled,exit=0"},
         false,
         false,
         BatchTranscriptionRuntimeFailure::cancelled(),
         "Подготовка модели отменена",
         "cancelled",
         true},
        {"worker gone mid-way",
         {"launched,exit=1"},
         false,
         false,
         BatchTranscriptionRuntimeFailure::interrupted(),
         "Подготовка модели оборвалась",
         "interrupted",
         false},
        {"damaged answer",
         {"--stay", "launched,malformed"},
         false,
         false,
         BatchTranscriptionRuntimeFailure::protocolViolation(),
         "Компонент распознавания вернул повреждённый ответ",
         "protocol_violation",
         false},
        {"no worker",
         {},
         true,
         false,
         BatchTranscriptionRuntimeFailure::workerUnavailable(),
         "Компонент локального распознавания не найден. Переустанови SORVEL.",
         "worker_unavailable",
         true},
        {"live captions",
         {},
         false,
         true,
         BatchTranscriptionRuntimeFailure::runtimeBusy(WhisperRuntimeActivity::liveCaptions),
         "Сначала останови живые субтитры",
         "busy_liveCaptions",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setWarm(true);
        // The journal is shared by all cases, and a wait that ends in failure prints it, so it
        // should hold this case alone.
        trace.lines->clear();
        if (c.missingWorker)
            make(proto::TranscriptionHelperClient::live(home.path() + QStringLiteral("/missing"), {}, 5,
                                                        trace.sink(), clock.clock().sleep));
        else
            make(c.arguments);
        std::optional<whisper::WhisperRuntimeLease> captions;
        // The lease has to be taken before startPreparation, because it is the reason for the
        // refusal.
        if (c.liveCaptions) captions = transcriber.reserveLiveRuntime();
        runtime->startPreparation();
        ASSERT_TRUE(waitForState(State::Case::failed)) << trace.text();
        EXPECT_EQ(runtime->state().failure, c.failure);
        EXPECT_EQ(runtime->statusText(), QStringLiteral("Ошибка"));
        EXPECT_EQ(runtime->state().failure->errorDescription(), QString::fromUtf8(c.text));
        // A failed state has a description but no preparation text; the two are not shown
        // together.
        EXPECT_FALSE(runtime->preparationText());
        EXPECT_EQ(lastOutcome(), QString::fromLatin1(c.journal));
        EXPECT_EQ(isWarm(), c.staysWarm);
        // The test's own lease must go first, or it could stand in the way of the batch
        // reservation tried below.
        if (captions) transcriber.releaseLiveRuntime(*captions);
        // The lease on the recognizer is back once the worker is gone.
        EXPECT_TRUE(waitUntil([&] {
            // A reservation throws WhisperError while the recognizer is taken. One that succeeds
            // is released at once, so the probe itself leaves nothing reserved.
            try {
                transcriber.releaseBatchRuntime(transcriber.reserveBatchRuntime());
                return true;
            } catch (const whisper::WhisperError&) {
                return false;
            }
        })) << trace.text();
    }
}

// Two ends of a ready session are told apart: a killed worker leaves a failure the user must act
// on, a shutdown returns the runtime to idle.
TEST_F(RuntimeStatusTest, AReadyModelWhoseWorkerEndsHasStoppedUnlessItWasShutDown) {
    make(QStringList{});
    runtime->startPreparation();
    ASSERT_TRUE(waitForState(State::Case::ready));
    // The pid must be the last field of this line, since toInt reads everything after "pid=" and
    // gives 0 if more text follows.
    const QString started = trace.starting(QStringLiteral("worker.session.start")).at(0);
    ::kill(pid_t(started.section(QStringLiteral("pid="), 1).toInt()), SIGKILL);
    ASSERT_TRUE(waitForState(State::Case::failed));
    EXPECT_EQ(runtime->state().failure, BatchTranscriptionRuntimeFailure::sessionEnded());
    // A session lost after it was ready has its own status, unlike a failed preparation, which
    // shows the general error text.
    EXPECT_EQ(runtime->statusText(), QStringLiteral("Остановилась"));
    EXPECT_EQ(runtime->state().failure->errorDescription(),
              QStringLiteral("Модель встреч остановилась, её нужно загрузить заново."));
    // SIGKILL is signal 9, and the reason carries that number.
    EXPECT_EQ(trace.starting(QStringLiteral("batch.session_end")),
              QStringList{QStringLiteral("batch.session_end reason=exited_signal_9")});

    // verify() prepares a model that is not ready.
    runtime->verify();
    // The failed state is left for ready again, so the shutdown below ends a second, live session.
    ASSERT_TRUE(waitForState(State::Case::ready));
    std::vector<QCoro::Task<>> shutting;
    shutDown(runtime->supervisor(), shutting);
    ASSERT_TRUE(waitForState(State::Case::idle));
    EXPECT_EQ(runtime->statusText(), QStringLiteral("Не подготовлена"));
    // The journal still holds the line of the killed session, hence the last one.
    EXPECT_EQ(trace.starting(QStringLiteral("batch.session_end")).last(),
              QStringLiteral("batch.session_end reason=shutdown"));
}

TEST_F(RuntimeStatusTest, VerifyChecksTheRunningWorkerAndABusyOneOnlyTellsTheUser) {
    make(QStringList{});
    runtime->startPreparation();
    // The preparation is still running, so this call neither starts a check nor writes a verify
    // line.
    runtime->verify();
    EXPECT_TRUE(trace.starting(QStringLiteral("batch.verify")).isEmpty());
    ASSERT_TRUE(waitForState(State::Case::ready));
    runtime->verify();
    // The second call arrives while the first check is under way and joins no new one: a single
    // verified line follows.
    runtime->verify();
    ASSERT_TRUE(trace.waitFor(QStringLiteral("batch.verify outcome=ready")));
    EXPECT_EQ(trace.starting(QStringLiteral("worker.session.verified")).size(), 1);

    // The reservation makes the ready runtime busy without any transcription having to run.
    const proto::BatchTranscriptionReservation reservation = runtime->reserveForRecording();
    runtime->verify();
    ASSERT_TRUE(waitUntil([&] { return !notices->isEmpty(); }));
    EXPECT_EQ(*notices, QStringList{QStringLiteral("Модель встреч сейчас расшифровывает — она работает")});
    EXPECT_EQ(runtime->state(), State::ready());
    // Still the one line from the earlier check; the call on the busy runtime wrote none.
    EXPECT_EQ(trace.starting(QStringLiteral("batch.verify")).size(), 1);
    reservation.releaseSoon();
}

// Pure text functions, so no fixture, worker or clock is needed.
TEST(RuntimeTextTest, MinutesAndSystemVersions) {
    // The form follows the Russian rule for numbers ending in one: 1 and 21 take "минуты", while
    // 11 and 111 take "минут" although they end in the same digit.
    const std::pair<int, const char*> minutes[] = {
        {1, "1 минуты"}, {11, "11 минут"}, {21, "21 минуты"}, {30, "30 минут"}, {111, "111 минут"}};
    for (const auto& [count, text] : minutes)
        EXPECT_EQ(BatchTranscriptionRuntime::minutes(count), QString::fromUtf8(text));
    // The parts are read as integers, so "24.04" becomes 24.4.0. Absent parts are filled with 0, a
    // suffix such as "-fc" is cut off, and a text with no leading number gives an empty string.
    const std::pair<const char*, const char*> versions[] = {{"12", "12.0.0"},
                                                            {"15.4", "15.4.0"},
                                                            {"15.3.0", "15.3.0"},
                                                            {"24.04", "24.4.0"},
                                                            {"6.18.44-fc", "6.18.44"},
                                                            {"unknown", ""},
                                                            {"", ""}};
    for (const auto& [version, three] : versions)
        EXPECT_EQ(proto::PreparationWarmth::threeIntegers(QString::fromLatin1(version)),
                  QString::fromLatin1(three))
            << version;
    // The value depends on the machine that runs the test, so only its shape is checked: two dots,
    // three numbers.
    EXPECT_EQ(proto::PreparationWarmth::systemString().count(QLatin1Char('.')), 2);
}

} // namespace
} // namespace sorvel::test
