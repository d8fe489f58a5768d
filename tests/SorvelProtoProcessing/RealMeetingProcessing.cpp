/*
 * Takes a meeting through the application's processing, as a stopped recording or an imported
 * file, and returns the stored turns beside the worker's own result. The constructor publishes the
 * models on local mirrors, points the settings at them and builds the processing objects around
 * one shared transcribe function, which leaves a copy of each result in `raw`. A run prepares the
 * model, starts the work, waits on the event loop until it is idle, then joins `raw` with what the
 * library stored. Process-wide hooks refer to this object, so the destructor waits for the work
 * and clears them before the parts go. Scoring and the lone decoding are static and touch none of
 * this.
 */
#include "RealMeetingProcessing.h"

#include "JournalFiles.h"
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Notices/NoticeCenter.h"
#include "SorvelProto/Processing/ImportQueue.h"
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
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SorvelWhisper/WhisperModelDownloader.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SpeakerFixture.h"
#include "WhisperFixture.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"

#include <QDBusConnection>
#include <QDir>
#include <QUuid>
#include <algorithm>
#include <stdexcept>

namespace sorvel::test {

using namespace std::chrono_literals;

// The order of the members is their lifetime: they are destroyed from the last to the first, so
// `queue`, `state` and `retranscribe`, which are given plain pointers to the library, the marks
// and the keeper, go before what they point at, and the mirrors go last.
struct RealMeetingProcessing::Parts {
    explicit Parts(const QString& folder)
        : whisperMirror(folder) {}

    WhisperMirror whisperMirror;
    SpeakerMirror speakerMirror;
    whisper::WhisperLocalTranscriber meetingModel{
        whisper::WhisperRuntimeConfiguration::approvedBatch(false),
        whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(std::chrono::seconds(60)))};
    std::unique_ptr<proto::BatchTranscriptionRuntime> runtime;
    std::unique_ptr<proto::Library> library;
    std::unique_ptr<proto::RecordMarks> marks;
    // No connection of this name is ever opened, so Qt gives a disconnected one and the keeper
    // cannot reach the desktop's bus.
    proto::KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
    proto::Reprocessing reprocessing{nullptr};
    std::unique_ptr<proto::Retranscribe> retranscribe;
    std::unique_ptr<proto::ProcessingState> state;
    std::unique_ptr<proto::ImportQueue> queue;
    // Handed to the recording, retranscribing and import paths alike, so whichever of them runs
    // leaves its result in `raw`.
    proto::ProcessingState::Transcribe transcribe;
    // Empty until a transcription succeeds and emptied again by outcome(). A second transcription
    // before that replaces the first one's result.
    std::optional<whisper::TranscriptionResult> raw;

    // Returns at once when the model is ready, so later runs on the same object don't wait again.
    // Called before the work starts, which keeps the model's preparation out of the time limit for
    // processing. On a timeout the exception carries the runtime's status and, if there is one,
    // the failure's trace text.
    void prepare() {
        if (runtime->state().kind == proto::BatchTranscriptionRuntimeState::Case::ready) return;
        runtime->startPreparation();
        if (!waitUntil([&] { return runtime->state().kind == proto::BatchTranscriptionRuntimeState::Case::ready; }, 180s))
            throw std::runtime_error("the meeting model did not get ready: " + runtime->statusText().toStdString() +
                                     (runtime->state().failure ? " (" + runtime->state().failure->traceText().toStdString() + ")" : ""));
    }
    // Called once the work is idle. A missing record is reported before a missing result, so a run
    // that left neither says "processing made no record". `seconds` is passed through untouched.
    Outcome outcome(std::optional<int> item, double seconds) {
        // Taken first, so a run without a record leaves nothing for the next one.
        std::optional<whisper::TranscriptionResult> result = std::exchange(raw, std::nullopt);
        if (!item) throw std::runtime_error("processing made no record");
        if (!result) throw std::runtime_error("the worker gave no result");
        return {library->turns(*item), std::move(*result), library->dropped(*item), seconds};
    }
};

RealMeetingProcessing::RealMeetingProcessing(const QString& whisperFolder)
    : m(std::make_unique<Parts>(whisperFolder)) {
    // The notice centre is shared by the whole process, so notices from an earlier object would
    // otherwise still be there.
    proto::NoticeCenter::shared().clear();
    auto defaults = UserDefaults::standard();
    // Both manifest overrides are written before any run calls prepare(), so the preparation finds
    // the local mirrors in the settings.
    defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                       m->whisperMirror.manifestURL().toString());
    m->speakerMirror.publish(diarizationModel, SpeakerMirror::archive({QStringLiteral("segmentation.onnx"),
                                                                      QStringLiteral("embedding.onnx")},
                                                                     {}, QStringLiteral("model"), speakerFeaturesDirectory()));
    defaults->setValue(QLatin1String(meetings::PyannoteMirror::manifestOverrideKey),
                       m->speakerMirror.manifestURL(diarizationModel).toString());
    defaults->sync();
    setLanguage(QStringLiteral("en"));

    proto::BatchTranscriptionRuntime::Dependencies parts;
    parts.helper = proto::TranscriptionHelperClient::live(std::nullopt, {}, 5, {},
                                                         proto::TranscriptionSupervisorClock::live().sleep);
    parts.slowPreparation = [](double) {};
    parts.preparationReport = [](const proto::ModelPreparationReport&) {};
    m->runtime = std::make_unique<proto::BatchTranscriptionRuntime>(m->meetingModel, std::move(parts));
    m->library = std::make_unique<proto::Library>();
    // The store asks for pending marks through the library at the time of the call, so the library
    // has to exist before the first read and outlive the store.
    m->marks = std::make_unique<proto::RecordMarks>(
        QDir(storage::SorvelStorage::current().dataDirectory()).filePath(QStringLiteral("proto-record-marks.json")),
        std::nullopt, [this](int item) { return m->library->pendingMarks(item); });
    // Marks that the library hands over for a stored item go to the durable variant, which throws
    // when the file cannot be written instead of turning the failure into a notice.
    proto::LibraryHooks::shared().attachMarks = [this](const QList<int>& seconds, int item) {
        m->marks->attachDurably(seconds, item);
    };
    // These three are process-wide. Empty functions keep a run from playing a sound, showing a
    // notice or opening the finished item.
    proto::ShellHooks::shared().playSound = [](const QString&) {};
    proto::TransientNotice::setSink([](const QString&) {});
    proto::ProcessingHooks::shared().openItem = [](int) {};

    // The worker's result on its way to the filter, kept to read its words' times.
    m->transcribe = [this](QString file, std::optional<proto::BatchTranscriptionReservation> reservation,
                           std::function<void(double)> progress,
                           std::stop_token stop) -> QCoro::Task<whisper::TranscriptionResult> {
        // The lambda is a coroutine: its arguments are taken by value and live in its frame, but
        // the captured `this` stays in the function object. That object, and this one, must
        // therefore outlive the task, which is one reason the destructor waits for idle.
        auto running = m->runtime->transcribe(std::move(file), std::move(reservation), std::move(progress), std::move(stop));
        whisper::TranscriptionResult result = co_await running;
        // A copy, since the result itself travels on to be filtered. It is set only after the
        // await succeeds: when the worker throws, `raw` is left as it was, and after a completed
        // earlier run that means empty.
        m->raw = result;
        co_return result;
    };
    // Built before the state, which takes a plain pointer to it below.
    m->retranscribe = std::make_unique<proto::Retranscribe>(
        proto::Retranscribe::Dependencies{m->transcribe, m->library.get(), &m->keeper, &m->reprocessing, {}});
    proto::ProcessingState::Dependencies dependencies;
    dependencies.transcribe = m->transcribe;
    dependencies.library = m->library.get();
    dependencies.marks = m->marks.get();
    dependencies.keepAwake = &m->keeper;
    dependencies.retranscribe = m->retranscribe.get();
    m->state = std::make_unique<proto::ProcessingState>(std::move(dependencies));
}

// The order matters. Running work still uses the hooks and the worker, so it gets up to 120 s to
// finish first; then the queue goes, then the hooks that captured `this`, and last the worker's
// supervisor is shut down while the runtime still exists. A timeout of the first wait is not
// reported.
RealMeetingProcessing::~RealMeetingProcessing() {
    waitUntil([&] { return !m->state->isBusy() && !(m->queue && m->queue->running()); }, 120s);
    m->queue.reset();
    proto::TransientNotice::setSink({});
    proto::ShellHooks::shared() = {};
    proto::LibraryHooks::shared() = {};
    proto::ProcessingHooks::shared() = {};
    auto stopping = m->runtime->supervisor().shutdown();
    runTask(std::move(stopping), 20s);
}

// The setting holds the label the person picks, not the code. Any code but "en" and "ru" gives the
// label for detection, so "de" acts like an empty one.
void RealMeetingProcessing::setLanguage(const QString& code) {
    auto defaults = UserDefaults::standard();
    defaults->setValue(QStringLiteral("sorvel.proto.language"), code == QStringLiteral("en")   ? QStringLiteral("Английский")
                                                                : code == QStringLiteral("ru") ? QStringLiteral("Русский")
                                                                                               : QStringLiteral("Определять сам"));
    defaults->sync();
}

RealMeetingProcessing::Outcome RealMeetingProcessing::recorded() {
    return recorded(RealMeeting::get());
}

// Each call gets a session folder named by a fresh UUID, so several recordings on one object never
// share files. Only the two tracks are written here; the path of the mix is passed on before a
// file exists there.
RealMeetingProcessing::Outcome RealMeetingProcessing::recorded(const RealMeeting& meeting) {
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString folder = proto::RecordingsFolder::path() + QLatin1Char('/') + session;
    QDir().mkpath(folder);
    // Runs ffmpeg with its input closed, so it cannot stop to ask a question, and with a limit of
    // 120 s for each track.
    const auto convert = [&](const QString& from, const QString& to, const QString& codec) {
        ChildProcess::run(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"),
                           from, QStringLiteral("-c:a"), codec, folder + QLatin1Char('/') + to},
                          120s);
    };
    convert(meeting.microphone, QStringLiteral("microphone.caf"), QStringLiteral("pcm_s16le"));
    convert(meeting.system, QStringLiteral("system.m4a"), QStringLiteral("aac"));
    m->prepare();
    m->state->start(QStringLiteral("Планёрка"), folder + QStringLiteral("/mixed-whisper.m4a"), session,
                    QDateTime::currentDateTimeUtc(), meeting.seconds, {}, {}, {}, m->runtime->reserveForRecording());
    // Read before the wait, so it is the item that start() left behind, whatever the state holds
    // once it is idle.
    const std::optional<int> item = m->state->producedItem();
    if (!waitUntil([&] { return !m->state->isBusy(); }, 300s)) throw std::runtime_error("processing did not end");
    return m->outcome(item, meeting.seconds);
}

RealMeetingProcessing::Outcome RealMeetingProcessing::imported() {
    return imported(RealMeeting::get());
}

RealMeetingProcessing::Outcome RealMeetingProcessing::imported(const RealMeeting& meeting) {
    return imported(meeting.mixed, meeting.seconds);
}

// The source is copied to the home folder first, so the import sees the wanted name and the
// original stays untouched.
RealMeetingProcessing::Outcome RealMeetingProcessing::imported(const QString& source, double seconds, const QString& name) {
    const QString file = QDir::homePath() + QLatin1Char('/') + name;
    // QFile::copy does not overwrite, so a second import under the same name would fail without
    // this.
    QFile::remove(file);
    if (!QFile::copy(source, file)) throw std::runtime_error("cannot copy " + source.toStdString());
    // Made on the first import and kept, so later imports join the same queue and its list of
    // jobs.
    if (!m->queue) {
        proto::ImportQueue::Dependencies parts;
        parts.file = storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/proto-import-queue.json");
        parts.library = m->library.get();
        parts.keepAwake = &m->keeper;
        parts.transcribe = m->transcribe;
        m->queue = std::make_unique<proto::ImportQueue>(std::move(parts));
    }
    m->prepare();
    m->queue->add({file});
    if (!waitUntil([&] { return !m->queue->running(); }, 600s)) throw std::runtime_error("the import did not end");
    // The last job is taken for the one just added, so one file is added at a time and waited for
    // before the list is read.
    const proto::ImportQueue::Job& job = m->queue->jobs().last();
    return m->outcome(job.producedItem, seconds);
}

QStringList RealMeetingProcessing::journal() const {
    return withoutTimes(readLines(proto::Trace::filePath()));
}

MeetingScore RealMeetingProcessing::score(const Outcome& outcome) {
    return score(outcome, RealMeeting::get());
}

MeetingScore RealMeetingProcessing::score(const Outcome& outcome, const RealMeeting& meeting) {
    using Side = RealMeeting::Side;
    // With the tracks the user is "Ты" (0) and the others 100 and on; an imported file's voices
    // are all others', told apart by their labels alone.
    const bool byTracks = std::any_of(outcome.turns.begin(), outcome.turns.end(),
                                      [](const proto::Turn& turn) { return turn.voice.id == 0; });
    std::vector<MeetingScore::Line> record;
    for (const proto::Turn& turn : outcome.turns) {
        // Left empty when the side is unknown. Voices 0, 100 and 101 give owner, other, other;
        // voices 100 and 101 without a 0 give no side at all, and so does a recording in which the
        // user got no turn. An id from 1 to 99 has no side in either case.
        std::optional<Side> side;
        if (byTracks && turn.voice.id == 0) side = Side::owner;
        else if (byTracks && turn.voice.id >= 100) side = Side::other;
        record.push_back({side, QString::number(turn.voice.id), turn.text});
    }
    // Taken from the result before the filter, so the words of dropped segments are among them.
    std::vector<MeetingScore::TimedWord> words;
    for (const whisper::TranscriptionSegment& segment : outcome.result.segments)
        for (const whisper::TranscriptionWord& word : segment.words) words.push_back({word.text, word.startTime, word.endTime});
    return MeetingScore::of(meeting, record, words);
}

QStringList RealMeetingProcessing::alone(const QString& whisperFolder) {
    return alone(whisperFolder, RealMeeting::get(), QStringLiteral("en"));
}

QStringList RealMeetingProcessing::alone(const QString& whisperFolder, const RealMeeting& meeting, const QString& language,
                                         int threads) {
    const auto recognizer = whisper::WhisperRecognizer::create(whisperFolder, language, threads);
    QStringList texts;
    // One text for each turn, in the meeting's order and even when the model wrote nothing, so an
    // index here is the turn's index.
    for (const RealMeeting::Turn& turn : meeting.turns)
        texts.append(recognizer->decode(readWav(turn.alone).values).text);
    return texts;
}

QStringList RealMeetingProcessing::aloneInMix(const QString& whisperFolder, const RealMeeting& meeting,
                                              const QString& language, int threads) {
    const auto recognizer = whisper::WhisperRecognizer::create(whisperFolder, language, threads);
    const Samples mix = readWav(meeting.mixed);
    // Turns a time into a sample index, held between 0 and the end of the mix. At a rate of 16000,
    // a turn from 0.2 s to 1.2 s starts below zero with the margin and is cut from sample 0 to
    // 24000.
    const auto at = [&](double seconds) {
        return std::min(std::size_t(std::max(0.0, seconds) * mix.rate), mix.values.size());
    };
    QStringList texts;
    for (const RealMeeting::Turn& turn : meeting.turns) {
        const std::size_t from = at(turn.start - lineMargin);
        const std::size_t to = at(turn.end + lineMargin);
        // A turn that lies wholly past the end of the mix has both ends held to its size and is
        // skipped, so this list can be shorter than the meeting's turns.
        if (from >= to) continue;
        texts.append(recognizer->decode({mix.values.begin() + std::ptrdiff_t(from), mix.values.begin() + std::ptrdiff_t(to)}).text);
    }
    return texts;
}

} // namespace sorvel::test
