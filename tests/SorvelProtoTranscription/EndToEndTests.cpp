// The meeting model through the real worker: the tiny fixture model from the loopback mirror,
// generated Russian speech, the test's own home.

#include "JournalFiles.h"
#include "Platform/Process/ProcessInfo.h"
#include "RuntimeFixture.h"
#include "SorvelProto/Transcription/WorkerProcessRegistry.h"
#include "SorvelWhisper/LocalWhisperTokenizer.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperError.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SpeechFiles.h"
#include "SupervisorFixture.h"
#include "WhisperFixture.h"
#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <iostream>

namespace sorvel::test {
namespace {

using proto::BatchRecordingStartOutcome;
using proto::BatchTranscriptionRuntimeFailure;
using whisper::TranscriptionResult;

// Stands for a recording that starts successfully. It answers at once, without touching a
// microphone.
QCoro::Task<bool> recordingStarts() {
    co_return true;
}

// Runs the runtime against the real worker program, with the model served by a local mirror. A
// test prepares the model first, then starts transcriptions and waits for their outcomes, and
// reads from the trace what the worker was told and how it ended.
class EndToEndTest : public RuntimeTest {
protected:
    void SetUp() override {
        // The manifest's address has to be stored before make builds the runtime. The sync writes
        // it out, as the worker is a process of its own and cannot see settings held only in this
        // one's memory.
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           mirror.manifestURL().toString());
        defaults->sync();
        make(std::nullopt);
    }
    // Returns once the model is ready, or records a failure after a minute. An ASSERT leaves only
    // the function it stands in, so after a failure here the calling test still goes on.
    void prepareModel() {
        runtime->startPreparation();
        ASSERT_TRUE(waitForState(State::Case::ready, std::chrono::seconds(60))) << trace.text();
    }
    // Reads the process id from the latest session start in the trace, so after a restart this is
    // the new worker. It needs at least one such line, and the id must be the line's last field
    // for the rest to convert to a number.
    [[nodiscard]] pid_t workerPid() const {
        return pid_t(trace.starting(QStringLiteral("worker.session.start"))
                         .last()
                         .section(QStringLiteral("pid="), 1)
                         .toInt());
    }
    // Starts a transcription and returns at once with the outcome still pending; waitFor waits for
    // it. Without a reservation it counts as an import. The default stop token belongs to no
    // source, so it cannot ask for a stop.
    std::shared_ptr<Outcome<TranscriptionResult>>
    transcribe(const QString& file, std::optional<proto::BatchTranscriptionReservation> reservation,
               std::stop_token stop = {}) {
        return start(runtime->transcribe(
                         file, std::move(reservation),
                         [progress = progress](double value) { progress->push_back(value); }, stop),
                     running);
    }
    // True means only that the transcription has ended, be it with a result or an error. The
    // caller has to look at the value itself.
    bool waitFor(const std::shared_ptr<Outcome<TranscriptionResult>>& pending) {
        return waitUntil([&] { return pending->done; }, std::chrono::seconds(60));
    }

    WhisperMirror mirror;
    // Filled by all the transcriptions of one test in the order their reports arrive; it is not
    // cleared between them.
    std::shared_ptr<std::vector<double>> progress = std::make_shared<std::vector<double>>();
};

TEST_F(EndToEndTest, APreparationDownloadsAndLoadsTheModelInTheWorker) {
    // Slow enough that the worker's readiness polls see the download move.
    mirror.slowModelDownload(4, std::chrono::milliseconds(300));
    // The list starts with the text shown before anything runs. The signal is connected before the
    // preparation starts, so the first change is caught as well.
    QStringList shown{runtime->statusText()};
    std::vector<double> downloaded;
    QObject::connect(runtime.get(), &proto::BatchTranscriptionRuntime::stateChanged, runtime.get(), [&] {
        shown.append(runtime->statusText());
        // Only some phases carry a progress, so the list holds just the values that were really
        // given.
        if (runtime->state().phase.progress) downloaded.push_back(*runtime->state().phase.progress);
    });
    QElapsedTimer timer;
    timer.start();
    runtime->startPreparation();
    // Checked straight after the start, before the worker has told of any download: the general
    // text about a long preparation stands first.
    EXPECT_EQ(runtime->preparationText(),
              QStringLiteral("Готовлю модель встреч под этот компьютер: после установки или обновления это "
                             "может занять до 30 минут."));
    // The text changes once the worker reports the download, which the slowed mirror stretches out
    // enough to be seen.
    ASSERT_TRUE(waitUntil(
        [&] {
            return runtime->preparationText() ==
                   QStringLiteral("Скачиваю и проверяю локальную модель встреч.");
        },
        std::chrono::seconds(30)));
    ASSERT_TRUE(waitForState(State::Case::ready, std::chrono::seconds(60))) << trace.text();
    std::cout << "real worker: prepared (download and load) in " << timer.elapsed() << " ms\n";
    // The slot writes to variables of this test by reference. The shutdown below changes the state
    // again, and the runtime outlives the test's body, so the slot has to go first.
    QObject::disconnect(runtime.get(), nullptr, runtime.get(), nullptr);

    // At least four texts: not prepared, starting, some download progress and ready. The number in
    // between depends on how often the worker is polled.
    ASSERT_GE(shown.size(), 4) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("Не подготовлена"));
    EXPECT_EQ(shown[1], QStringLiteral("Запускаю"));
    EXPECT_EQ(shown.last(), QStringLiteral("Готова"));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [](const QString& text) { return text.startsWith(QStringLiteral("Скачиваю")); }));
    // One value could not show the download moving. Equal neighbours are allowed, but the progress
    // may not go back.
    EXPECT_GE(downloaded.size(), 2u);
    EXPECT_TRUE(std::is_sorted(downloaded.begin(), downloaded.end()));
    // The same course as the trace tells it: launched first, provisioning on the way, and ready as
    // the last word.
    const QStringList preflight = trace.starting(QStringLiteral("batch.preflight"));
    EXPECT_EQ(preflight.first(), QStringLiteral("batch.preflight phase=launched"));
    EXPECT_TRUE(preflight.contains(QStringLiteral("batch.preflight phase=provisioning")));
    EXPECT_EQ(preflight.last(), QStringLiteral("batch.preflight outcome=ready"));
    // The tiny model may load within one of the worker's readiness polls; when the worker tells
    // of the load, a preparation after a download is the slow first one.
    if (preflight.contains(QStringLiteral("batch.preflight phase=runtime_preparing")))
        EXPECT_TRUE(shown.contains(QStringLiteral("Готовлю под этот компьютер")));
    EXPECT_TRUE(isWarm());
    // One preparation gives one report, which also says that the model had to be downloaded.
    ASSERT_EQ(reports->size(), 1u);
    EXPECT_TRUE(reports->at(0).outcome.ready);
    EXPECT_TRUE(reports->at(0).downloaded);
    // The worker holds the recognizer's batch lease: live captions cannot start meanwhile.
    EXPECT_THROW(transcriber.reserveLiveRuntime(), whisper::WhisperError);

    // Its marker lives as long as it does.
    const pid_t pid = workerPid();
    const QString marker = markerOf(pid);
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_EQ(platform::ProcessInfo::executablePath(pid),
              QFileInfo(buildDirectory() + QStringLiteral("/libexec/sorvel/SorvelTranscriptionWorker"))
                  .canonicalFilePath());
    std::vector<QCoro::Task<>> shutting;
    shutDown(runtime->supervisor(), shutting);
    ASSERT_TRUE(waitForState(State::Case::idle));
    EXPECT_FALSE(QFile::exists(marker));
    // Exit code 0 and no signal: the worker ended by itself when it was shut down and did not have
    // to be killed.
    EXPECT_EQ(trace.starting(QStringLiteral("worker.exit")),
              QStringList{QStringLiteral("worker.exit kind=session reason=exit code=0")});
    // The lease is back.
    transcriber.releaseLiveRuntime(transcriber.reserveLiveRuntime());
}

TEST_F(EndToEndTest, ARecordingsTranscriptionComesBackWithProgressWhileAnImportIsRefused) {
    const SpeechFile& speech = SpeechFiles::meeting();
    prepareModel();
    // The recording comes first because it hands out the reservation that sets its own
    // transcription apart from an import.
    const auto started = start(runtime->startRecording(&recordingStarts), running);
    ASSERT_TRUE(waitUntil([&] { return started->done; }));
    const BatchRecordingStartOutcome recording = *started->value;
    started->value.reset();
    ASSERT_TRUE(recording.reservation);

    // The same file without the reservation: refused as busy while the recording holds the
    // runtime, though nothing is being transcribed yet.
    const auto import = transcribe(speech.path, std::nullopt);
    ASSERT_TRUE(waitFor(import));
    const auto refused = errorOf<whisper::WhisperError>(*import);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), whisper::WhisperError::Case::runtimeBusy);

    QElapsedTimer timer;
    timer.start();
    // With the reservation the transcription passes the hold that turned the import away.
    const auto own = transcribe(speech.path, recording.reservation);
    ASSERT_TRUE(waitFor(own)) << trace.text();
    std::cout << "real worker: transcribed " << speech.duration << " s of speech in " << timer.elapsed()
              << " ms\n";
    ASSERT_TRUE(own->value) << trace.text();
    EXPECT_FALSE(own->value->segments.empty());
    for (const auto& segment : own->value->segments) {
        // Times are in seconds from the start of the audio. The end may pass the file's length by
        // up to half a second.
        EXPECT_GE(segment.startTime, 0);
        EXPECT_LE(segment.endTime, speech.duration + 0.5);
    }
    ASSERT_FALSE(progress->empty());
    EXPECT_TRUE(std::is_sorted(progress->begin(), progress->end()));
    // The last report is exactly 1, so whoever shows the progress sees it completed.
    EXPECT_EQ(progress->back(), 1.0);
    // The test still has its copy of the reservation here, so it is the end of the transcription
    // that lifts the hold, not the loss of the last copy.
    EXPECT_FALSE(runtime->supervisor().heldPin());
    EXPECT_EQ(runtime->activeTranscriptions(), 0);
    // The trace gives the audio's length in whole seconds with the fraction cut off: 12.9 would be
    // written as 12.
    EXPECT_TRUE(trace.starting(QStringLiteral("worker.request.start"))
                    .last()
                    .endsWith(QStringLiteral("kind=transcribe audio=%1").arg(qint64(speech.duration))));

    // The hold is gone: an import now goes through.
    const auto later = transcribe(speech.path, std::nullopt);
    ASSERT_TRUE(waitFor(later));
    EXPECT_TRUE(later->value);
}

TEST_F(EndToEndTest, EachTranscriptionIsInTheStoredLanguageAndAChangeReloadsTheModel) {
    const SpeechFile& speech = SpeechFiles::meeting();
    prepareModel();
    // Stores the language choice, then transcribes, so each request has to read the setting anew.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value; a
    // failed run gives no language.
    const auto transcribedIn = [&](const char* choice) -> std::optional<QString> {
        auto defaults = UserDefaults::standard();
        defaults->setValue(QStringLiteral("sorvel.proto.language"), QString::fromUtf8(choice));
        defaults->sync();
        const auto done = transcribe(speech.path, std::nullopt);
        EXPECT_TRUE(waitFor(done)) << trace.text();
        EXPECT_TRUE(done->value) << trace.text();
        return done->value ? done->value->languageCode : std::nullopt;
    };
    // A forced language is what the engine reports back; a change of choice loads the model
    // again inside the same worker.
    const struct {
        // Russian twice in a row covers a choice that stays the same, and the last row goes back
        // to a language used before.
        const char* choice;
        const char* code;
    } forced[] = {{"Английский", "en"}, {"Русский", "ru"}, {"Русский", "ru"}, {"Английский", "en"}};
    for (const auto& c : forced)
        EXPECT_EQ(transcribedIn(c.choice), QString::fromUtf8(c.code)) << c.choice;
    // Detected: one of the model's own codes, whichever a random model hears.
    const std::optional<QString> detected = transcribedIn("Определять сам");
    // The code is read below, so the test cannot go on without one.
    ASSERT_TRUE(detected);
    EXPECT_TRUE(whisper::LocalWhisperTokenizer::languageCodes().contains(*detected))
        << detected->toStdString();
    // One session start for all five transcriptions: the changes of language did not cost a new
    // worker.
    EXPECT_EQ(trace.starting(QStringLiteral("worker.session.start")).size(), 1);
}

TEST_F(EndToEndTest, AStoppedTranscriptionIsCancelledOnceAndTheWorkerStaysPrepared) {
    const SpeechFile& speech = SpeechFiles::meeting();
    prepareModel();
    std::stop_source stop;
    const auto transcribing = transcribe(speech.path, std::nullopt, stop.get_token());
    // The first progress shows that the worker is busy with the audio, so the stop meets a running
    // request and not one still waiting to begin.
    ASSERT_TRUE(waitUntil([&] { return !progress->empty(); }, std::chrono::seconds(60)));
    // The second request is meant to change nothing: one cancel line is expected in the trace
    // below.
    stop.request_stop();
    stop.request_stop();
    ASSERT_TRUE(waitFor(transcribing));
    EXPECT_EQ(errorOf<whisper::TranscriptionSupervisionError>(*transcribing),
              whisper::TranscriptionSupervisionError::cancelled());
    EXPECT_EQ(trace.starting(QStringLiteral("worker.request.cancel")).size(), 1);
    // The worker answered the cancel with an end of its own. The request was not just dropped on
    // this side.
    EXPECT_TRUE(trace.starting(QStringLiteral("worker.request.terminal"))
                    .last()
                    .contains(QStringLiteral("outcome=failure_cancelled")));
    // Cancelling ends the request, not the session: the model stays loaded, a verification finds
    // it ready, and there is still only the first worker.
    EXPECT_TRUE(runtime->supervisor().hasPreparedSession());
    runtime->verify();
    ASSERT_TRUE(trace.waitFor(QStringLiteral("batch.verify outcome=ready")));
    EXPECT_EQ(runtime->state(), State::ready());
    EXPECT_EQ(trace.starting(QStringLiteral("worker.session.start")).size(), 1);
}

TEST_F(EndToEndTest, AWorkerKilledFromOutsideHasStoppedAndTheNextTranscriptionPreparesAnew) {
    const SpeechFile& speech = SpeechFiles::meeting();
    prepareModel();
    // Kept in a variable because workerPid gives the new worker once the next one has started.
    const pid_t pid = workerPid();
    ASSERT_TRUE(QFile::exists(markerOf(pid)));
    ::kill(pid, SIGKILL);
    // No request is running, so the runtime has to notice the worker's end by itself.
    ASSERT_TRUE(waitForState(State::Case::failed));
    EXPECT_EQ(runtime->statusText(), QStringLiteral("Остановилась"));
    EXPECT_EQ(trace.starting(QStringLiteral("batch.session_end")),
              QStringList{QStringLiteral("batch.session_end reason=exited_signal_9")});
    // A killed process cannot clean up after itself, so the marker is removed on this side.
    EXPECT_FALSE(QFile::exists(markerOf(pid)));

    // No preparation is asked for here: the transcription starts a second worker and loads the
    // model on its own, all within waitFor's minute.
    const auto transcribing = transcribe(speech.path, std::nullopt);
    ASSERT_TRUE(waitFor(transcribing)) << trace.text();
    EXPECT_TRUE(transcribing->value);
    EXPECT_EQ(trace.starting(QStringLiteral("worker.session.start")).size(), 2);
    EXPECT_EQ(runtime->state(), State::ready());
}

TEST_F(EndToEndTest, TheQuitHookEndsTheWorkerThoughAnotherChildStartedAfterIt) {
    prepareModel();
    // A child started later inherits nothing of the worker's pipes.
    ChildProcess later(QStringLiteral("sleep"), {QStringLiteral("60")});
    // Two children started in different ways, both running well past the test. If either had
    // inherited the writing end of the worker's input, closing it here would not reach the worker
    // as an end of input.
    later.start();
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());
    const pid_t pid = workerPid();
    // Closing the input is all the quit hook does to the worker. The exit with code 0 below shows
    // that it ended by itself on finding its input at an end.
    runtime->closeWorkerInput();
    ASSERT_TRUE(trace.waitFor(QStringLiteral("worker.exit")));
    EXPECT_EQ(trace.starting(QStringLiteral("worker.exit")),
              QStringList{QStringLiteral("worker.exit kind=session reason=exit code=0")});
    // The runtime notes the session's end apart from the worker's exit, so it gets a wait of its
    // own.
    ASSERT_TRUE(trace.waitFor(QStringLiteral("batch.session_end")));
    EXPECT_EQ(trace.starting(QStringLiteral("batch.session_end")).last(),
              QStringLiteral("batch.session_end reason=exited_exit_0"));
    EXPECT_FALSE(QFile::exists(markerOf(pid)));
    // Waiting after the kill makes sure that the process has ended before its QProcess is
    // destroyed.
    other.kill();
    other.waitForFinished();
}

// The real application's start ends a worker a crashed run left behind.
TEST_F(HostTest, TheApplicationsStartEndsAnOrphanedWorker) {
    // The worker of another installation: the file name is the same, but the folder is not the one
    // the application starts its own worker from.
    const QString folder = home.path() + QStringLiteral("/old-install/libexec/sorvel");
    QDir().mkpath(folder);
    const QString worker = folder + QStringLiteral("/SorvelTranscriptionWorker");
    ASSERT_TRUE(QFile::copy(standInPath(), worker));
    QFile::setPermissions(worker, QFile::ReadOwner | QFile::ExeOwner);
    ChildProcess orphan(worker, {QStringLiteral("--stay")});
    orphan.start();
    // Right after the start the process may still show this test's program, until the new one has
    // taken its place. The marker names the copy's path, so the two must agree before the
    // application compares them.
    ASSERT_TRUE(waitUntil([&] {
        return platform::ProcessInfo::executablePath(pid_t(orphan.pid())) ==
               QFileInfo(worker).canonicalFilePath();
    }));
    // A process that has already ended lends its id as the parent's, so the marker looks like one
    // left by a run that is gone.
    ChildProcess finished(QStringLiteral("true"), {});
    finished.start();
    finished.process().waitForFinished();
    const proto::WorkerProcessRegistry::Marker marker{
        qint32(orphan.pid()), QFileInfo(worker).canonicalFilePath(), qint32(finished.pid()), 1};
    // The application has not run in this home yet, so the folder for markers may not exist.
    QDir().mkpath(markerFolder());
    QFile file(markerOf(marker.pid));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(marker.encoded());
    file.close();

    QProcess application;
    // Setting a process environment replaces all of it, so it starts from this process's own
    // variables. The offscreen platform lets Qt run without a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("SORVEL_TEST_ALERT_AUTOCLOSE"), QStringLiteral("1"));
    application.setProcessEnvironment(environment);
    application.start(binaryPath(QStringLiteral("SorvelProto")), {});
    ASSERT_TRUE(application.waitForStarted());
    const QString journal = home.stateHome() + QStringLiteral("/SorvelProto/Logs/actions.log");
    const QString cleanup = QStringLiteral("состояние · worker.orphan_cleanup kind=batch count=1");
    // The times are taken off the journal's lines so that the entry can be compared whole. It
    // counts one worker, the one prepared above.
    EXPECT_TRUE(waitUntil([&] { return withoutTimes(readLines(journal)).contains(cleanup); }))
        << readLines(journal).join(QLatin1Char('\n')).toStdString();
    // Nothing in the test ends the orphan, so it is the application's cleanup that does. The
    // marker goes with it, or the next start would find it again.
    EXPECT_TRUE(waitUntil([&] { return !orphan.isRunning(); }));
    EXPECT_FALSE(QFile::exists(markerOf(marker.pid)));
    ::kill(pid_t(application.processId()), SIGTERM);
    // The application has to end on SIGTERM within ten seconds.
    EXPECT_TRUE(application.waitForFinished(10000));
}

} // namespace
} // namespace sorvel::test
