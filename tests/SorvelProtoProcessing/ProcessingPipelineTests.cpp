// Processing end to end with real parts only: the recorder on a private sound server makes a
// session of two voices taking turns, the steady fixture Whisper model runs in the real worker, the
// fixture speaker models in the real diarizer, and the record, its marks and captions, the
// journal, the notices and the sounds are read where the application leaves them.
#include "JournalFiles.h"
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelProto/Journal/Milestone.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Notices/NoticeCenter.h"
#include "SorvelProto/Processing/ImportQueue.h"
#include "SorvelProto/Processing/InterruptedWork.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "SorvelProto/Processing/ProcessingHooks.h"
#include "SorvelProto/Processing/ProcessingState.h"
#include "SorvelProto/Processing/RecordMarks.h"
#include "SorvelProto/Processing/Reprocessing.h"
#include "SorvelProto/Processing/Retranscribe.h"
#include "SorvelProto/Services/RecordingsFolder.h"
#include "SorvelProto/Services/ShellHooks.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelRecorder/SessionRecorder.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SorvelWhisper/WhisperModelDownloader.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SpeakerFixture.h"
#include "WhisperFixture.h"
#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"
#include "support/RunTask.h"
#include "support/TestHome.h"
#include "support/Tone.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;
using proto::Library;
using proto::ProcessingState;
using proto::ProcessStep;

// Folds a list of journal lines into one text for the failure messages, so that a failed
// expectation prints the whole journal of the run beside it.
QString joined(const QStringList& lines) {
    return lines.join(QLatin1Char('\n'));
}

// Holds one set of the application's processing parts, wired to each other by raw pointers and to
// the test by hooks that append to lists. A test makes audio with record() or copyOf(), hands it
// over with start(), waits with waitForIdle(), and then reads the library, the journal and the
// lists.
class ProcessingPipelineTest : public HomeTest {
protected:
    // The order matters: first the settings that point both model downloads at the local mirrors,
    // then the worker runtime, then the library and its marks, and last the two processors, which
    // receive pointers to what was built before them.
    void SetUp() override {
        // The shared notices outlive each test: the ones counted here are this test's.
        proto::NoticeCenter::shared().clear();
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           whisperMirror.manifestURL().toString());
        // The archive is published before its manifest address is asked for below, so the address
        // written into the settings leads to a model that is already there to download.
        speakerMirror.publish(diarizationModel, SpeakerMirror::archive({QStringLiteral("segmentation.onnx"),
                                                                       QStringLiteral("embedding.onnx")}));
        defaults->setValue(QLatin1String(meetings::PyannoteMirror::manifestOverrideKey),
                           speakerMirror.manifestURL(diarizationModel).toString());
        defaults->sync();

        // The helper client is the live one, so a real worker process does the transcription. The
        // callbacks for slow preparation and for the preparation report are empty, since no test
        // here looks at them.
        proto::BatchTranscriptionRuntime::Dependencies parts;
        parts.helper = proto::TranscriptionHelperClient::live(std::nullopt, {}, 5, {},
                                                             proto::TranscriptionSupervisorClock::live().sleep);
        parts.slowPreparation = [](double) {};
        parts.preparationReport = [](const proto::ModelPreparationReport&) {};
        runtime = std::make_unique<proto::BatchTranscriptionRuntime>(meetingModel, std::move(parts));

        library = std::make_unique<Library>();
        // The marks store gets its own file in the test's data directory. Its callback reaches the
        // library through the member pointer at the moment of the call, so the library has to be
        // in place by then.
        marks = std::make_unique<proto::RecordMarks>(
            QDir(storage::SorvelStorage::current().dataDirectory()).filePath(QStringLiteral("proto-record-marks.json")),
            std::nullopt, [this](int item) { return library->pendingMarks(item); });
        proto::LibraryHooks& hooks = proto::LibraryHooks::shared();
        // Joins the library to the marks store: marks and captions given to start() reach the disk
        // through this hook. Without it the checks on marks->seconds() right after start() would
        // find nothing.
        hooks.attachMarks = [this](const QList<int>& seconds, int item) { marks->attachDurably(seconds, item); };
        // Stands in for the application's undo stack. The titles pile up, but only the latest
        // revert is kept, so a test can undo the last registered change and no earlier one.
        hooks.registerUndo = [this](const QString& title, std::function<void()> revert) {
            undoTitles.append(title);
            undo = std::move(revert);
        };
        // The sounds, notices and opened items are appended in the order they come, which is what
        // lets the tests ask for the last one or count how many there were.
        proto::ShellHooks::shared().playSound = [this](const QString& sound) { sounds.append(sound); };
        proto::TransientNotice::setSink([this](const QString& text) { notices.append(text); });
        proto::ProcessingHooks::shared().openItem = [this](int item) { opened.append(item); };

        // Both processors get a copy of this one function and so share a single runtime and its
        // worker. That sharing is what makes a retranscription and a fresh recording compete for
        // the same place.
        const auto transcribe = [this](QString file, std::optional<proto::BatchTranscriptionReservation> reservation,
                                       std::function<void(double)> progress, std::stop_token stop) {
            return runtime->transcribe(std::move(file), std::move(reservation), std::move(progress), std::move(stop));
        };
        // Built before the processing state, which takes a raw pointer to it and hands failed runs
        // over to it on a retry.
        retranscribe = std::make_unique<proto::Retranscribe>(
            proto::Retranscribe::Dependencies{transcribe, library.get(), &keeper, &reprocessing, {}});
        ProcessingState::Dependencies dependencies;
        dependencies.transcribe = transcribe;
        dependencies.library = library.get();
        dependencies.marks = marks.get();
        dependencies.keepAwake = &keeper;
        dependencies.retranscribe = retranscribe.get();
        state = std::make_unique<ProcessingState>(std::move(dependencies));
    }

    // Waits for both kinds of work to end before the hooks go, because the hooks capture this
    // fixture and the shared objects holding them outlive it. The worker is shut down last, once
    // nothing can ask it for a transcription.
    void TearDown() override {
        waitUntil([&] { return !state->isBusy() && !reprocessing.running(); }, 120s);
        proto::TransientNotice::setSink({});
        proto::ShellHooks::shared().playSound = {};
        proto::LibraryHooks::shared() = {};
        proto::ProcessingHooks::shared() = {};
        auto stopping = runtime->supervisor().shutdown();
        runTask(std::move(stopping), 20s);
    }

    // What ProcessingState::start needs to know of one recording. The reservation is the claim on
    // the worker taken before the recording began; it is empty for a copy, which has to wait for
    // the worker like any other job.
    struct Recorded {
        QString session;
        QString mixed;
        QDateTime startedAt;
        double duration = 0;
        std::optional<proto::BatchTranscriptionReservation> reservation;
    };

    // A meeting recorded by the real recorder, holding the prepared worker from its start.
    Recorded record() {
        // Preparing downloads the model and starts the worker, so it is skipped when the runtime
        // is ready already. The check is an EXPECT because a fatal ASSERT cannot be used in a
        // function that returns a value.
        if (runtime->state().kind != proto::BatchTranscriptionRuntimeState::Case::ready) {
            runtime->startPreparation();
            EXPECT_TRUE(waitUntil(
                [&] { return runtime->state().kind == proto::BatchTranscriptionRuntimeState::Case::ready; }, 120s))
                << runtime->statusText().toStdString() << '\n' << joined(journal()).toStdString();
        }
        Recorded made;
        // Taken before the recorder starts, so the claim on the worker covers the whole recording
        // and travels with it into start().
        made.reservation = runtime->reserveForRecording();
        const TwoVoiceRecording::Call audio = TwoVoiceRecording::call();
        // The registry is rooted in the application's own recordings folder, so the session lands
        // where processing, copyOf() and the deletion of tracks look for it.
        recorder::RecordingFileRegistry registry(proto::RecordingsFolder::path());
        recorder::SessionRecorder recorder(registry, diagnostics::DiagnosticsClient::noop());
        const recorder::RecordingSessionMetadata started =
            runTask(recorder.start(recorder::RecordingAudioSources::preset()), 30s);
        // The microphone voice and the other side are fed as separate sources, and only after the
        // recorder is running, so the opening words are not lost. The two separate tracks are what
        // later lets the user be told from the others.
        pulse.feedFile(audio.microphone);
        const auto other = pulse.play(audio.system);
        // A margin for a loaded machine, so the last turn is in the files whole.
        spin(std::chrono::milliseconds(qint64((audio.seconds + 2.0) * 1000)));
        // The recorder is stopped while the microphone is still being fed. Ending the feed first
        // would change the sound source under a recording that is still open.
        runTask(recorder.stop(), 30s);
        pulse.stopFeeding();
        made.session = started.id.rawValue;
        made.mixed = *registry.paths(started.id).url(recorder::RecordingTrackKind::mixed);
        made.startedAt = started.startedAt;
        // A mixed file that cannot be measured gives 0 here, and the tests' demand for more than 5
        // seconds then stops them at once with the file's path.
        made.duration = recorder::AudioFileDuration::seconds(made.mixed).value_or(0);
        return made;
    }

    // Another session folder with the same tracks, as a second recording would leave it.
    Recorded copyOf(const Recorded& recorded) {
        // The new identifier makes this a different recording to the library, which looks records
        // up by session. With the old one the copy would count as the first meeting again.
        const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString from = proto::RecordingsFolder::path() + QLatin1Char('/') + recorded.session;
        const QString to = proto::RecordingsFolder::path() + QLatin1Char('/') + session;
        QDir().mkpath(to);
        for (const QString& name : QDir(from).entryList(QDir::Files))
            QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
        Recorded copy = recorded;
        copy.session = session;
        // The path is put together from the fixed track name, so this helper relies on the
        // recorder calling its mixed file mixed-whisper.m4a. The start time and duration stay
        // those of the source recording.
        copy.mixed = to + QStringLiteral("/mixed-whisper.m4a");
        // A copied claim would let this recording pass for the one that reserved the worker.
        // Without it the copy has to ask for the worker in its own turn.
        copy.reservation.reset();
        return copy;
    }

    // Takes the recording by value, so moving the reservation out empties this parameter and
    // leaves the caller's own object usable for further copies.
    void start(const QString& title, Recorded recorded, const QList<int>& seconds = {},
               const std::map<int, QString>& captions = {}) {
        state->start(title, recorded.mixed, recorded.session, recorded.startedAt, recorded.duration, seconds,
                     captions, {}, std::move(recorded.reservation));
    }
    // Busy covers the waiting recordings as well as the running one: the first test queues two,
    // waits once, and finds both finished.
    bool waitForIdle(std::chrono::seconds limit = 180s) {
        return waitUntil([&] { return !state->isBusy(); }, limit);
    }
    // Reads the trace file afresh at each call, so a list kept from earlier does not grow with
    // later runs. The times are cut off so that lines can be compared by their words.
    [[nodiscard]] QStringList journal() const { return withoutTimes(readLines(proto::Trace::filePath())); }
    // Matches the whole title, not a part of it, and returns copies, so the result stays valid
    // when the shared centre changes.
    [[nodiscard]] std::vector<proto::Notice> posted(const QString& title) const {
        std::vector<proto::Notice> found;
        for (const proto::Notice& notice : proto::NoticeCenter::shared().items())
            if (notice.title == title) found.push_back(notice);
        return found;
    }
    // The indexes of the lines, in journal order, or -1 for one that is missing.
    [[nodiscard]] static std::vector<qsizetype> placesOf(const QStringList& lines, const QStringList& wanted) {
        // Each search begins just after the previous match, so a line that exists but comes too
        // early counts as missing. For the journal A, C, B and the wanted A, B, C the result is 0,
        // 2, -1. A missing line does not move the starting point, so the ones after it are still
        // looked for.
        std::vector<qsizetype> places;
        qsizetype from = 0;
        for (const QString& line : wanted) {
            qsizetype at = -1;
            for (qsizetype i = from; i < lines.size(); ++i)
                if (lines[i].contains(line)) {
                    at = i;
                    break;
                }
            places.push_back(at);
            if (at >= 0) from = at + 1;
        }
        return places;
    }

    // Members are destroyed from the bottom up, so the processors go before the library, marks and
    // keeper they point to, and the mirrors and the sound server outlive them all. Keep that order
    // when adding a part.
    PulseAudioFixture pulse;
    WhisperMirror whisperMirror{whisperSteadyFixtureDirectory()};
    SpeakerMirror speakerMirror;
    // Constructed with the fixture, before SetUp writes the mirror's address into the settings.
    // Nothing is downloaded until record() or a run asks for the model.
    whisper::WhisperLocalTranscriber meetingModel{
        whisper::WhisperRuntimeConfiguration::approvedBatch(false),
        whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(std::chrono::seconds(12)))};
    std::unique_ptr<proto::BatchTranscriptionRuntime> runtime;
    std::unique_ptr<Library> library;
    std::unique_ptr<proto::RecordMarks> marks;
    // No login manager answers on a connection that never connected: holds are only counted.
    proto::KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
    // Has no Qt parent, because the fixture owns it as a plain member and a parent would try to
    // delete it too.
    proto::Reprocessing reprocessing{nullptr};
    std::unique_ptr<proto::Retranscribe> retranscribe;
    std::unique_ptr<ProcessingState> state;
    QStringList sounds;
    QStringList notices;
    QList<int> opened;
    QStringList undoTitles;
    // The revert from the latest registerUndo call, empty until something undoable has happened.
    std::function<void()> undo;
};

// One meeting is recorded once, since recording takes real time, and the stages below build on it
// and on each other: finished, queued, cancelled, silent, and retranscribed. They share the
// notices, sounds and opened items, so the counts depend on the order of the stages.
TEST_F(ProcessingPipelineTest, ARecordedMeetingBecomesARecordWithItsVoicesMarksAndNotices) {
    Recorded meeting = record();
    ASSERT_GT(meeting.duration, 5) << meeting.mixed.toStdString();
    const QString title = QStringLiteral("Планёрка");
    // Second 3 is marked twice, and one caption has spaces around it. The checks below expect the
    // seconds as 3 and 9 with the repeat dropped, and the caption kept with its spaces.
    start(title, meeting, {3, 9, 3}, {{3, QStringLiteral("начало")}, {9, QStringLiteral(" решение ")}});

    // Durable before start returned: the record, pending, with its marks and captions on disk.
    const std::optional<int> item = state->producedItem();
    ASSERT_TRUE(item);
    ASSERT_TRUE(library->processingState(*item));
    EXPECT_TRUE(state->active());
    EXPECT_EQ(marks->seconds(*item), (QList<int>{3, 9}));
    EXPECT_EQ(marks->notes(*item).at(9), QStringLiteral(" решение "));

    // A second recording stopping meanwhile waits its turn; while its tracks close, the page
    // stays on the run under way.
    const Recorded second = copyOf(meeting);
    // Announces a recording that has been stopped but not yet handed over. Since a run is under
    // way, neither the title nor the produced item may move to the newcomer.
    state->expect(QStringLiteral("Второй созвон"));
    EXPECT_EQ(state->title(), title);
    EXPECT_EQ(state->producedItem(), item);
    start(QStringLiteral("Второй созвон"), second);
    EXPECT_EQ(state->waiting(), 1);
    EXPECT_TRUE(notices.contains(QStringLiteral("Разберу «Второй созвон» следом за текущей")));
    // The queued recording already has its record, but producedItem() still names the running one,
    // so the second is found by its session.
    const std::optional<int> secondItem = library->itemID(proto::ProcessingIdentity::recording(second.session));
    ASSERT_TRUE(secondItem);
    EXPECT_EQ(state->producedItem(), item) << "the running run is not touched";

    ASSERT_TRUE(waitForIdle()) << joined(journal()).toStdString();
    ASSERT_FALSE(library->turns(*item).isEmpty()) << joined(journal()).toStdString();

    // The first record, complete.
    EXPECT_FALSE(library->processingState(*item));
    const QList<proto::Turn> turns = library->turns(*item);
    ASSERT_FALSE(turns.isEmpty());
    // The user is told from the other side by the two tracks' levels. The fixture's embedding may
    // part the other voice's pieces into more than one of the others.
    EXPECT_TRUE(journal().contains(QStringLiteral("состояние · голоса разделены по дорожкам, а не по тембру")))
        << joined(journal()).toStdString();
    // Gathered only for the failure messages: time, voice number and name of each line, which
    // shows at a glance where the voices were mixed up.
    std::string listed;
    for (const proto::Turn& turn : turns)
        listed += QStringLiteral("%1 %2 %3\n").arg(turn.time).arg(turn.voice.id).arg(turn.voice.name).toStdString();
    // The user speaks first, then the other side: every line of the user's, "Ты", comes before
    // every line of the others', "Собеседник 1" first among them. A word the diarizer placed in
    // nobody's span is the unknown speaker's, wherever it falls.
    std::optional<qsizetype> lastUsers;
    std::optional<qsizetype> firstOthers;
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const proto::Voice& voice = turns[i].voice;
        EXPECT_FALSE(turns[i].text.trimmed().isEmpty());
        // Voice 0 is the user and numbers from 100 up are the other side. Whatever is left must be
        // the unknown speaker, which takes no part in the order check.
        if (voice.id == 0) {
            lastUsers = i;
            EXPECT_EQ(voice.name, QStringLiteral("Ты"));
        } else if (voice.id >= 100) {
            // The first line from the other side must belong to voice 100. Later ones may be 101
            // or more, where only the beginning of the name is checked.
            if (!firstOthers) {
                firstOthers = i;
                EXPECT_EQ(voice.id, 100) << listed;
            }
            EXPECT_TRUE(voice.name.startsWith(QStringLiteral("Собеседник "))) << listed;
            if (voice.id == 100) {
                EXPECT_EQ(voice.name, QStringLiteral("Собеседник 1"));
            }
        } else {
            EXPECT_EQ(voice, proto::Voice::unknown()) << listed;
        }
    }
    ASSERT_TRUE(lastUsers && firstOthers) << listed;
    // With the user's lines at 0 and 1 and the others' at 2 and 3 this compares 1 with 2. A single
    // line of the user's after the other side has begun would break it.
    EXPECT_LT(*lastUsers, *firstOthers) << listed;
    // Automatic naming is a hook the application fills, not run here: the names stay the bridge's.

    const QJsonObject stored =
        QJsonDocument::fromJson(readBytes(QDir(storage::SorvelStorage::current().dataDirectory())
                                              .filePath(QStringLiteral("proto-library.json"))))
            .object();
    // Without this flag the loop would pass in silence if the record were absent from the file,
    // since the checks inside it would not run.
    bool found = false;
    for (const QJsonValue& saved : stored.value(QStringLiteral("items")).toArray()) {
        const QJsonObject record = saved.toObject();
        if (record.value(QStringLiteral("id")).toInt() != *item) continue;
        found = true;
        // A finished record has to lose this key on disk, not just in memory: a record saved with
        // it is what the next start takes for interrupted work.
        EXPECT_FALSE(record.contains(QStringLiteral("processing")));
        EXPECT_EQ(record.value(QStringLiteral("madeOn")).toString(), QStringLiteral("linux"));
        EXPECT_EQ(record.value(QStringLiteral("turns")).toArray().size(), turns.size());
    }
    EXPECT_TRUE(found);
    // Marks and captions lie in two files, both keyed by the record's number as text. The captions
    // have a second level, keyed by the marked second.
    const QJsonObject storedMarks = QJsonDocument::fromJson(readBytes(marks->marksFile())).object();
    EXPECT_EQ(storedMarks.value(QString::number(*item)).toArray(), (QJsonArray{3, 9}));
    const QJsonObject captions = QJsonDocument::fromJson(readBytes(marks->notesFile())).object();
    EXPECT_EQ(captions.value(QString::number(*item)).toObject().value(QStringLiteral("3")).toString(),
              QStringLiteral("начало"));

    const QStringList lines = journal();
    // The attempt's identifier is new for each run, so the line is matched up to it. Ending with
    // the attempt field also keeps item 1 from matching item 12.
    const QString attempt = QStringLiteral("processing.started item=%1 attempt=").arg(*item);
    // The second recording is queued after the first has started, and the hold against sleep is
    // let go before the queue moves on. The number of turns in the closing line must agree with
    // what the library holds.
    const std::vector<qsizetype> places = placesOf(
        lines, {attempt, QStringLiteral("processing.enqueued item=%1").arg(*secondItem),
                QStringLiteral("система: попросил не придерживать - расшифровка встречи"),
                QStringLiteral("расшифровка · 100%"),
                QStringLiteral("фильтр расшифровки: kept="),
                QStringLiteral("разбор закончен: запись %1, реплик %2").arg(*item).arg(turns.size()),
                QStringLiteral("система: отпустил"), QStringLiteral("processing.dequeue"),
                QStringLiteral("processing.started item=%1").arg(*secondItem)});
    for (size_t i = 0; i < places.size(); ++i)
        EXPECT_GE(places[i], 0) << "line " << i << " missing or out of order:\n" << joined(lines).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("processing.failed")), QStringList());

    const std::vector<proto::Notice> ready = posted(title + QStringLiteral(" расшифрована"));
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].kind, proto::NoticeKind::ready);
    EXPECT_EQ(ready[0].item, std::optional<qint64>(*item));
    EXPECT_EQ(ready[0].detail, QStringLiteral("%1 %2").arg(turns.size()).arg(ProcessingState::turnsWord(turns.size())));
    // The first and the second recording have both finished by now, so the sound and the done
    // milestone are counted twice, while the first-transcript milestone is written once.
    EXPECT_EQ(sounds.count(QStringLiteral("balink")), 2) << "one per finished run";
    const QStringList milestones = readLines(proto::Milestone::filePath());
    EXPECT_EQ(milestones.filter(QStringLiteral("\"transcript.done\"")).size(), 2);
    EXPECT_EQ(milestones.filter(QStringLiteral("\"transcript.first\"")).size(), 1);
    EXPECT_FALSE(library->processingState(*secondItem)) << "the waiting recording was processed after it";
    EXPECT_FALSE(library->turns(*secondItem).isEmpty());
    EXPECT_EQ(keeper.holders(), 0);

    // A cancel after the transcript was stored loses nothing and says nothing of a lost transcript.
    const QString lost = QStringLiteral("Разбор остановлен · запись сохранена, расшифровки нет");
    // Nothing is running here. The cancel still plays its sound, but must not open a record,
    // report a lost transcript or touch the finished one.
    state->cancel();
    EXPECT_FALSE(notices.contains(lost));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(sounds.last(), QStringLiteral("event_delete"));
    EXPECT_FALSE(library->processingState(*item)) << "the finished attempt is not marked";

    // Cancelling a run while the worker transcribes keeps the record without a transcript.
    const Recorded third = copyOf(meeting);
    start(QStringLiteral("Отменённый"), third);
    const std::optional<int> cancelled = state->producedItem();
    // Cancelling earlier would stop the run before the worker had been given anything. Waiting for
    // this phase makes sure the cancel lands in the middle of a transcription.
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = library->processingState(*cancelled);
        return stored && stored->phase == proto::ProcessingPhase::transcribing;
    }, 60s));
    // The record, the notice and the opened item are checked straight after the call, with no
    // waiting, so cancel() has to settle them itself. The worker may take longer to wind down, and
    // waitForIdle() below covers that.
    state->cancel();
    EXPECT_FALSE(state->active());
    ASSERT_TRUE(library->processingState(*cancelled));
    EXPECT_EQ(library->processingState(*cancelled)->failure, proto::ProcessingFailure::cancelled);
    EXPECT_TRUE(notices.contains(lost));
    EXPECT_EQ(opened, QList<int>{*cancelled});
    EXPECT_EQ(sounds.last(), QStringLiteral("event_delete"));
    ASSERT_TRUE(waitForIdle());
    EXPECT_TRUE(posted(QStringLiteral("Расшифровка не удалась")).empty()) << "no failure notice follows a cancel";
    EXPECT_EQ(keeper.holders(), 0);

    // The worker serves the next run.
    const Recorded fourth = copyOf(meeting);
    start(QStringLiteral("После отмены"), fourth);
    const std::optional<int> afterCancel = state->producedItem();
    ASSERT_TRUE(waitForIdle());
    // The flag belongs to one run: the cancel just before must not mark the recording that came
    // after it.
    EXPECT_FALSE(state->cancelled());
    EXPECT_FALSE(library->turns(*afterCancel).isEmpty()) << joined(journal()).toStdString();

    // The next recording stopping: from the stop on, the page shows it being saved, not the last
    // run's end.
    state->expect(QStringLiteral("Тишина"));
    // The same call as with the second recording above, but now nothing is running, so the page
    // moves to the new title at once and forgets the item of the last run.
    EXPECT_EQ(state->title(), QStringLiteral("Тишина"));
    EXPECT_EQ(state->step(), proto::ProcessStep::saving);
    EXPECT_FALSE(state->producedItem());
    EXPECT_FALSE(state->active()) << "nothing runs before its start";

    // A failed run's retry goes through retranscription.
    const QString silentSession = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString silentFolder = proto::RecordingsFolder::path() + QLatin1Char('/') + silentSession;
    QDir().mkpath(silentFolder);
    // A tone at zero level gives a well-formed three-second file with no sound in it, so the run
    // fails on the silence and not on reading the file.
    Tone{440, 3, 48000, 1, 0}.writeWav(silentFolder + QStringLiteral("/mixed-whisper.wav"));
    // Called directly, since there was no recorder session: the duration is the tone's 3 seconds
    // and there is no claim on the worker.
    state->start(QStringLiteral("Тишина"), silentFolder + QStringLiteral("/mixed-whisper.wav"), silentSession,
                 QDateTime::currentDateTimeUtc(), 3, {}, {}, {}, std::nullopt);
    const std::optional<int> silent = state->producedItem();
    ASSERT_TRUE(waitForIdle());
    EXPECT_EQ(state->failure(),
              QStringLiteral("В записи не оказалось звука. Файл сохранён — его можно проверить или разобрать снова."));
    EXPECT_EQ(posted(QStringLiteral("Расшифровка не удалась")).size(), 1u);
    // The retry moves from the processing state to the reprocessing one: the old failure is
    // cleared at once, and the progress is to be read from the other object from here on.
    ASSERT_TRUE(state->retryFailed());
    EXPECT_FALSE(state->failure());
    EXPECT_TRUE(reprocessing.running());
    EXPECT_EQ(reprocessing.title(), QStringLiteral("Тишина"));
    ASSERT_TRUE(waitUntil([&] { return !reprocessing.running(); }, 120s));
    // Fault mended: the retry transcribed what the first pass had judged silent. It judges the
    // sound by the same rule and transcribes nothing.
    const std::optional<proto::RecordProcessingState> retried = library->processingState(*silent);
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->failure, proto::ProcessingFailure::transcriptionFailed);
    // An unset value counts as false: the record is empty because there was no sound, not because
    // the filter threw its lines away.
    EXPECT_FALSE(retried->emptiedByFilter.value_or(false));
    EXPECT_EQ(notices.last(),
              QStringLiteral("В записи не оказалось звука. Файл сохранён — его можно проверить или разобрать снова."));
    // One line from the first pass and one from the retry, which shows that both stopped at the
    // check for sound.
    EXPECT_EQ(journal().filter(QStringLiteral("запись без звука - оставлена для проверки")).size(), 2)
        << joined(journal()).toStdString();

    // Retranscribing a completed record replaces its lines; undo brings back exactly the old ones.
    const QList<proto::Turn> before = library->turns(*item);
    ASSERT_TRUE(retranscribe->run(*library->item(*item)));
    ASSERT_TRUE(waitUntil([&] { return !reprocessing.running(); }, 180s)) << joined(journal()).toStdString();
    EXPECT_FALSE(library->processingState(*item));
    const QList<proto::Turn> after = library->turns(*item);
    ASSERT_FALSE(after.isEmpty());
    // The steady model may well give the same words again, so the identifiers are compared and not
    // the text.
    EXPECT_NE(after.first().id, before.first().id) << "the lines were replaced";
    EXPECT_EQ(undoTitles.last(), QStringLiteral("замену расшифровки"));
    EXPECT_TRUE(notices.last().startsWith(QStringLiteral("Готово: ")));
    EXPECT_TRUE(notices.last().endsWith(QStringLiteral(". Прежняя расшифровка - Ctrl+Z")));
    // Calling an empty function object would throw, so the test stops here if no revert was
    // registered.
    ASSERT_TRUE(undo);
    undo();
    // Compares whole turns, so the old identifiers must come back along with the words.
    EXPECT_EQ(library->turns(*item), before);
    EXPECT_EQ(keeper.holders(), 0);
}

// Speed changes nothing: the same recording processed with the speaker separation running beside
// the transcription and after it gives the same lines, speakers and times, and the journal keeps
// the stages in their order either way.
TEST_F(ProcessingPipelineTest, SeparatingBesideTheTranscriptionGivesTheSameRecord) {
    Recorded meeting = record();
    ASSERT_GT(meeting.duration, 5) << meeting.mixed.toStdString();
    const Recorded again = copyOf(meeting);
    // A second processing state with the same library, marks and worker as the fixture's own. The
    // single difference is that its stages do not overlap, so a difference between the records can
    // come only from that.
    ProcessingState::Dependencies dependencies;
    dependencies.transcribe = [this](QString file, std::optional<proto::BatchTranscriptionReservation> reservation,
                                     std::function<void(double)> progress, std::stop_token stop) {
        return runtime->transcribe(std::move(file), std::move(reservation), std::move(progress), std::move(stop));
    };
    dependencies.library = library.get();
    dependencies.marks = marks.get();
    dependencies.keepAwake = &keeper;
    dependencies.retranscribe = retranscribe.get();
    dependencies.overlapStages = false;
    ProcessingState sequential(std::move(dependencies));

    // Keeps what a reader of the record sees and leaves out the turn's identifier, which is made
    // anew for each run and would make the comparison fail.
    struct Line {
        QString time;
        int voice;
        QString name;
        QString text;
        bool operator==(const Line&) const = default;
    };
    // The first run holds the recording's reservation of the worker, as a stopped recording does.
    const auto processed = [&](ProcessingState& processing, const QString& title, Recorded recorded) {
        processing.start(title, recorded.mixed, recorded.session, recorded.startedAt, recorded.duration, {}, {}, {},
                         std::move(recorded.reservation));
        const std::optional<int> item = processing.producedItem();
        EXPECT_TRUE(waitUntil([&] { return !processing.isBusy(); }, 180s)) << joined(journal()).toStdString();
        std::vector<Line> lines;
        // With no record there is nothing to read; the empty list then fails the test's own check
        // after the run.
        if (!item) return lines;
        for (const proto::Turn& turn : library->turns(*item))
            lines.push_back({turn.time, turn.voice.id, turn.voice.name, turn.text});
        return lines;
    };
    // The runs go one after the other, since processed() waits for the end. The recording is moved
    // in here, so the claim on the worker goes with the first run and is not held during the
    // second.
    const std::vector<Line> besides = processed(*state, QStringLiteral("Рядом"), std::move(meeting));
    // Taken before the second run starts. Otherwise a stage missing from the first run could be
    // found among the lines of the second, and the order check would pass wrongly.
    const QStringList besidesJournal = journal();
    const std::vector<Line> after = processed(sequential, QStringLiteral("Следом"), again);
    ASSERT_FALSE(besides.empty()) << joined(journal()).toStdString();
    std::string listed;
    for (const Line& line : besides)
        listed += QStringLiteral("%1 %2 %3: %4\n").arg(line.time).arg(line.voice).arg(line.name, line.text).toStdString();
    // Compared inside a plain truth check because the type has no printer for the test library;
    // the readable listing is shown in its place.
    EXPECT_TRUE(besides == after) << listed;
    EXPECT_TRUE(std::any_of(besides.begin(), besides.end(), [](const Line& line) { return line.voice == 0; }))
        << "the tracks told the user apart:\n" << listed;

    // The separation's own lines come after the transcription's, as when it runs after it.
    const std::vector<qsizetype> places =
        placesOf(besidesJournal, {QStringLiteral("расшифровка · 100%"), QStringLiteral("фильтр расшифровки: kept="),
                                  QStringLiteral("голоса разделены по дорожкам, а не по тембру"),
                                  QStringLiteral("разбор закончен: запись")});
    for (size_t i = 0; i < places.size(); ++i)
        EXPECT_GE(places[i], 0) << "line " << i << " missing or out of order:\n" << joined(besidesJournal).toStdString();
}

// With audio keeping off the record is filed with its transcript, then lets go of its audio and
// the session's tracks are gone; a file from elsewhere is never touched.
TEST_F(ProcessingPipelineTest, WithKeepingOffTheTracksGoOnceTheTranscriptIsFiled) {
    {
        // The setting is stored and flushed before the meeting is recorded, so the choice is in
        // force for the whole of its processing.
        auto defaults = UserDefaults::standard();
        defaults->setValue(QStringLiteral("sorvel.proto.keepAudio"), false);
        ASSERT_TRUE(UserDefaults::sync(*defaults));
    }
    Recorded meeting = record();
    ASSERT_GT(meeting.duration, 5) << meeting.mixed.toStdString();
    const QString folder = QFileInfo(meeting.mixed).absolutePath();
    // Seen to exist before the run, so its absence afterwards means that it was deleted and not
    // that it was never written.
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/microphone.caf")));
    start(QStringLiteral("Без звука"), meeting);
    const std::optional<int> item = state->producedItem();
    ASSERT_TRUE(item);
    ASSERT_TRUE(waitForIdle()) << joined(journal()).toStdString();

    EXPECT_FALSE(library->processingState(*item));
    EXPECT_FALSE(library->turns(*item).isEmpty()) << "the record is filed";
    EXPECT_FALSE(library->audio(*item)) << "and shows no audio";
    // These three files are the ones the journal counts in its line about the deleted audio.
    for (const char* track : {"microphone.caf", "system.m4a", "mixed-whisper.m4a"})
        EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(track))) << track;
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · аудио удалено после расшифровки: файлов 3")))
        << joined(journal()).toStdString();
}

// What a quit or a crash cut short, as the next start finds it in the library file: a recording
// inside its transcription, a record whose retranscription was under way, an import whose job
// the import queue brings back.
class InterruptedWorkTest : public ProcessingPipelineTest {
protected:
    // The library file is written before the base SetUp runs, because that is where the library is
    // created, and it is to find the interrupted records already there.
    void SetUp() override {
        const QString folder = proto::RecordingsFolder::path() + QStringLiteral("/S-cut");
        QDir().mkpath(folder);
        // Audible tones, unlike the silent file of the first test, so a resumed run gets past the
        // check for sound and reaches the worker.
        for (const QString& name : {QStringLiteral("/a.wav"), QStringLiteral("/b.wav"), QStringLiteral("/c.wav")})
            Tone{440, 3, 16000, 1, 0.3}.writeWav(folder + name);
        // Builds the state of a run stopped at 40 percent of its transcription. It names no
        // failure, as a process that was cut off had no chance to write one.
        const auto cut = [&](const QJsonObject& identity) {
            return QJsonObject{{"identity", identity},
                               {"attemptID", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                               {"phase", "transcribing"},
                               {"progress", 0.4},
                               {"updatedAt", "2026-03-05T09:01:07Z"}};
        };
        const QJsonObject recording{{"recording", QJsonObject{{"_0", "S-cut"}}}};
        // The second record has two identities: the recording it came from, and the
        // retranscription that was under way. The kind of interrupted work is told by the one
        // inside its processing state.
        const QJsonObject earlier{{"recording", QJsonObject{{"_0", "S-earlier"}}}};
        const QJsonObject again{{"retranscription", QJsonObject{{"_0", "U-2"}}}};
        const QJsonObject imported{{"importJob", QJsonObject{{"_0", "J-3"}}}};
        // The old text is a sentence the fixture can recognise, so the test can tell when the
        // retranscription has replaced it.
        const QJsonArray oldTurns{QJsonObject{
            {"voiceID", 0}, {"voiceName", "Ты"}, {"shade", 1}, {"text", "Прежняя расшифровка"}, {"time", "00:01"}}};
        const QJsonArray items{
            QJsonObject{{"id", 1}, {"title", "Планёрка"}, {"date", "2026-03-05T09:00:00Z"}, {"duration", 3},
                        {"turns", QJsonArray()}, {"dropped", QJsonArray()}, {"audioPath", folder + "/a.wav"},
                        {"processingIdentity", recording}, {"processing", cut(recording)}},
            QJsonObject{{"id", 2}, {"title", "Созвон"}, {"date", "2026-03-05T10:00:00Z"}, {"duration", 3},
                        {"turns", oldTurns}, {"dropped", QJsonArray()}, {"audioPath", folder + "/b.wav"},
                        {"processingIdentity", earlier}, {"processing", cut(again)}},
            QJsonObject{{"id", 3}, {"title", "Лекция"}, {"date", "2026-03-05T11:00:00Z"}, {"duration", 3},
                        {"turns", QJsonArray()}, {"dropped", QJsonArray()}, {"audioPath", folder + "/c.wav"},
                        {"processingIdentity", imported}, {"processing", cut(imported)}}};
        QFile file(storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/proto-library.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"graves", QJsonArray()}, {"items", items}}).toJson());
        // Closed before the library is made, so the buffered bytes are in the file when it is
        // read.
        file.close();
        ProcessingPipelineTest::SetUp();
        proto::ImportQueue::Dependencies parts;
        parts.file = storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/proto-import-queue.json");
        // Restored imports stay where they are, so the test can see that the third record is left
        // to this queue and not taken up with the other two.
        parts.automaticallyRunRestoredJobs = false;
        parts.library = library.get();
        parts.keepAwake = &keeper;
        imports = std::make_unique<proto::ImportQueue>(std::move(parts));
    }
    // Both conditions are needed: a failed record has a processing state left, and a record
    // without one could still have no lines.
    [[nodiscard]] bool finished(int item) const {
        return !library->processingState(item) && !library->turns(item).isEmpty();
    }

    std::unique_ptr<proto::ImportQueue> imports;
};

TEST_F(InterruptedWorkTest, CutWorkGoesOnOnceAtTheStartOneTranscriptionAtATime) {
    ASSERT_EQ(library->cutAtStart().size(), 3);
    proto::InterruptedWork work({library.get(), state.get(), retranscribe.get(), &reprocessing, imports.get()});
    // Stays empty until reprocessing first runs, and then keeps what was true at that moment. An
    // empty value at the end would mean that the signal did not come, and the check below fails on
    // that too.
    std::optional<bool> recordingDoneFirst;
    QObject::connect(&reprocessing, &proto::Reprocessing::changed, [&] {
        if (reprocessing.running() && !recordingDoneFirst) recordingDoneFirst = finished(1) && !state->isBusy();
    });
    // Called twice on purpose: the second call must add no run, notice or journal line.
    work.resume();
    work.resume();
    // Two records are resumed, so the notice names the first and counts one more. The import is
    // not part of that number.
    EXPECT_EQ(notices.filter(QStringLiteral("Продолжаю прерванный разбор")),
              QStringList{QStringLiteral("Продолжаю прерванный разбор: «Планёрка» и ещё 1")});
    EXPECT_TRUE(state->isBusy()) << "the recording is back in its line";
    EXPECT_FALSE(reprocessing.running()) << "the retranscription waits for the worker";

    // The second record had lines from the start, so having lines proves nothing for it; the wait
    // ends when its old text is gone.
    ASSERT_TRUE(waitUntil([&] { return finished(1) && !reprocessing.running() && !state->isBusy() &&
                                       library->turns(2).first().text != QStringLiteral("Прежняя расшифровка"); },
                          180s))
        << joined(journal()).toStdString();
    EXPECT_EQ(recordingDoneFirst, std::optional<bool>(true)) << "one transcription at a time";
    EXPECT_FALSE(library->processingState(2)) << "the retranscription is filed";
    EXPECT_EQ(undoTitles, QStringList{QStringLiteral("замену расшифровки")}) << "the earlier lines stay one undo away";
    const std::optional<proto::RecordProcessingState> left = library->processingState(3);
    ASSERT_TRUE(left) << "the import is its queue's to take up";
    // The file gave no failure for this record, so the interrupted mark was set after loading.
    EXPECT_EQ(left->failure, proto::ProcessingFailure::interrupted);
    // Resuming goes on with the records that were there: still three, with no second record for
    // the same recording.
    EXPECT_EQ(library->recorded().size(), 3);
    const QStringList lines = journal();
    // One line for each resumed record, although resume() was called twice.
    EXPECT_EQ(lines.filter(QStringLiteral("разбор: продолжаю прерванный item=1")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("повторный разбор: продолжаю прерванный item=2")).size(), 1);
}

} // namespace
} // namespace sorvel::test
