/*
 * Transcribes a stored record again and replaces its lines only once a new transcript is complete.
 * run registers an attempt synchronously and starts the work coroutine, which prepares the audio,
 * turns silence away, transcribes, filters, separates speakers and completes the attempt in the
 * library. Those writes carry the attempt ID that run read back, and caught errors end through
 * failedAt. An accepted run holds a keep-awake claim and an indicator token until finish returns
 * both. Coroutines here can outlive the object, so a copy of the alive flag must be tested after
 * an await and before a member is used.
 */
#include "Retranscribe.h"

#include "Dictation/DictationEngine.h"
#include "Diarization.h"
#include "EmptyTranscriptCause.h"
#include "Journal/Trace.h"
#include "KeepAwake.h"
#include "Library/Library.h"
#include "Library/ProcessingAttemptError.h"
#include "NewSpeakers.h"
#include "Notices/NoticeCenter.h"
#include "ProcessingHooks.h"
#include "ProcessingSupport.h"
#include "Services/RecordingsFolder.h"
#include "Reprocessing.h"
#include "Services/TransientNotice.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "SorvelRecorder/RecordingRescue.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelWhisper/WhisperHallucinationFilter.h"
#include "Transcription/BatchTranscriptionRuntime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <cmath>

namespace sorvel::proto {
namespace {

using ProcessingSupport::describe;

recorder::RecordingRescue rescue() {
    return recorder::RecordingRescue(recorder::RecordingFileRegistry(RecordingsFolder::path()));
}

// The stored progress's tenth, -10 without one.
int tenthOf(const std::optional<double>& progress) {
    // Truncation puts 0.37 in tenth 3. Since progress yields tenths 0 to 9, -10 matches none of
    // them and the first report without stored progress is written.
    return progress ? int(*progress * 10) : -10;
}

} // namespace

// What run hands to work by value, so that the coroutine does not depend on the Item reference
// after run has returned.
struct Retranscribe::Task {
    int item = 0;
    QString title;
    QUuid attemptID;
    QString audio;
    // Read before the old lines are replaced; it selects the wording of the closing undo hint.
    bool hadNamedVoices = false;
    // The token from Reprocessing::begin, which finish passes to end.
    quint64 indicator = 0;
};

Retranscribe::Retranscribe(Dependencies dependencies)
    : m_dependencies(std::move(dependencies)) {
    // Only the two functions get their defaults here. Null object pointers stay null and are
    // resolved by the accessors at each call, so constructing this object does not touch the
    // shared ones.
    if (!m_dependencies.transcribe) m_dependencies.transcribe = ProcessingState::liveTranscribe();
    if (!m_dependencies.now) m_dependencies.now = [] { return QDateTime::currentDateTimeUtc(); };
}

Retranscribe::Retranscribe()
    : Retranscribe(Dependencies{}) {}

Retranscribe& Retranscribe::shared() {
    static Retranscribe* retranscribe = new Retranscribe();
    return *retranscribe;
}

Library& Retranscribe::library() const {
    return m_dependencies.library ? *m_dependencies.library : Library::shared();
}

KeepAwake& Retranscribe::keepAwake() const {
    return m_dependencies.keepAwake ? *m_dependencies.keepAwake : KeepAwake::shared();
}

Reprocessing& Retranscribe::reprocessing() const {
    return m_dependencies.reprocessing ? *m_dependencies.reprocessing : Reprocessing::shared();
}

std::optional<QString> Retranscribe::session(const QString& audio) {
    // For "x/S1/mix.wav" the session name is "S1". The microphone track is then looked up in the
    // recordings folder, not beside the given file.
    const QString name = QFileInfo(audio).dir().dirName();
    // The name is used to build paths below, so one that cannot serve as a single path component
    // counts as no session.
    if (!recorder::RecordingSessionID::isSafePathComponent(name)) return std::nullopt;
    const recorder::RecordingSessionPaths paths =
        recorder::RecordingFileRegistry(RecordingsFolder::path()).paths(recorder::RecordingSessionID{name});
    const std::optional<QString> microphone = paths.url(recorder::RecordingTrackKind::microphone);
    if (!microphone || !QFileInfo::exists(*microphone)) return std::nullopt;
    return name;
}

QCoro::Task<> Retranscribe::remixIfMicrophoneWasDropped(QString session, QString audio) {
    const recorder::RecordingSessionID id{session};
    const recorder::RecordingRescue tool = rescue();
    if (!tool.microphoneIsMultichannel(id)) co_return;
    // A file other than the session's mix is not replaced: the retranscription goes on with it as
    // it is.
    if (!tool.isMixedTrack(audio, id)) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("повторный разбор: микрофон записан в нескольких каналах, а файл записи - не "
                                    "смешанная дорожка сессии; пересборку пропускаю, микрофона в разборе не будет"));
        co_return;
    }
    Trace::write(Trace::Kind::state,
                 QStringLiteral("повторный разбор: микрофон записан в нескольких каналах - пересобираю смешанную дорожку"));
    std::vector<recorder::RecordingTrackKind> kinds;
    std::optional<QString> failedReason;
    try {
        auto remixing = tool.remix(id);
        kinds = co_await remixing;
    } catch (const recorder::RecordingRescue::RemixError& error) {
        failedReason = error.reason();
    }
    if (failedReason) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("повторный разбор: смешанная дорожка не пересобралась - ") + *failedReason);
        // Thrown on to work, whose handler ends the attempt. Returning normally would let the
        // transcription continue on a mix that was not rebuilt.
        throw recorder::RecordingRescue::RemixError(*failedReason);
    }
    const bool withSystem = std::find(kinds.begin(), kinds.end(), recorder::RecordingTrackKind::system) != kinds.end();
    Trace::write(Trace::Kind::state, QStringLiteral("повторный разбор: смешанная дорожка пересобрана из ") +
                                         (withSystem ? QStringLiteral("микрофона и звука встречи")
                                                     : QStringLiteral("микрофона")));
}

bool Retranscribe::run(const Item& item) {
    const std::optional<QString> audio = library().audio(item.id);
    if (!audio) {
        TransientNotice::show(QStringLiteral("Файл записи не найден - разбирать нечего"));
        return false;
    }
    const std::optional<QString> uuid = library().uuid(item.id);
    // Record 42 without a stored uuid is identified as "local-42".
    const ProcessingIdentity identity =
        ProcessingIdentity::retranscription(uuid ? *uuid : QStringLiteral("local-%1").arg(item.id));
    // Tells the two failures apart. When beginReprocessingNow throws, a pending attempt of the
    // record may belong to another run and must stay; when the later commit throws, the attempt is
    // this one's and has to be failed.
    bool begun = false;
    try {
        library().beginReprocessingNow(item.id, identity);
        begun = true;
        library().commitPendingAttachmentsNow(item.id);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A begun attempt left pending would refuse every later retranscription of the record.
        if (begun) {
            if (const auto state = library().processingState(item.id); state && state->attemptID) {
                try {
                    // An error from this write is dropped, so the notice below tells the first
                    // one, already held in error.
                    library().failProcessingNow(ProcessingFailure::persistenceFailed, item.id,
                                                *state->attemptID);
                } catch (...) {
                }
            }
        }
        TransientNotice::show(ProcessingSupport::unsavedMessage(QStringLiteral("Не удалось сохранить повторный разбор"), error));
        return false;
    }
    const bool named = library().hasNamedVoices(item.id);
    TransientNotice::show(QStringLiteral("Расшифровываю заново"));
    const quint64 indicator = reprocessing().begin(item.title, m_dependencies.now());
    const std::optional<RecordProcessingState> state = library().processingState(item.id);
    // The keep-awake claim is not taken yet, so only the indicator is ended here; finish would
    // give back a claim that this run does not hold.
    if (!state || !state->attemptID) {
        reprocessing().end(indicator);
        TransientNotice::show(QStringLiteral("Не удалось закрепить попытку разбора"));
        return false;
    }
    keepAwake().take(QStringLiteral("повторный разбор"));
    // The coroutine starts at once and runs on after its discarded task object is gone. From here
    // on the claim and the indicator are work's to return, through finish.
    work({item.id, item.title, *state->attemptID, *audio, named, indicator});
    return true;
}

// Awaited by work so that the phase is stored before the next step begins; a write error reaches
// work's handler and ends the attempt.
QCoro::Task<> Retranscribe::storePhase(int item, QUuid attemptID, ProcessingPhase phase, double progress) {
    auto writing =
        ProcessingSupport::writePhase(library(), item, attemptID, phase, progress, m_dependencies.now());
    co_await writing;
}

QCoro::Task<> Retranscribe::markFailed(ProcessingFailure kind, int item, QUuid attemptID,
                                       std::optional<QList<whisper::WhisperDroppedSegment>> dropped) {
    // Errors are swallowed so that the caller still gets to its notice and to finish.
    try {
        auto failing = library().failProcessing(kind, item, attemptID, dropped);
        co_await failing;
    } catch (...) {
    }
}

void Retranscribe::progress(int item, const QUuid& attemptID, double fraction) {
    const std::optional<RecordProcessingState> state = library().processingState(item);
    if (!state) return;
    // NaN and infinity become 0, and 1.7 becomes 0.99. The cap keeps the tenth at 9 or below and
    // leaves 1.0 to the finalizing phase.
    const double clamped = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 0.99);
    // Limits the writes to changes of tenth: with 0.31 stored, 0.38 is skipped and 0.41 is
    // written.
    if (tenthOf(state->progress) == int(clamped * 10)) return;
    // A progress write that fails must not end a transcription that is still running.
    try {
        ProcessingSupport::writePhaseNow(library(), item, attemptID, ProcessingPhase::transcribing, clamped,
                                         m_dependencies.now());
    } catch (...) {
    }
}

// Pairs with take and begin in run, so it belongs once at the end of an accepted attempt.
void Retranscribe::finish(const Task& task) {
    keepAwake().giveBack();
    reprocessing().end(task.indicator);
}

QCoro::Task<bool> Retranscribe::failedAt(Task task, std::exception_ptr error) {
    if (!error) co_return false;
    // Copied to the coroutine because m_alive itself goes with the object during the await below.
    const std::shared_ptr<bool> alive = m_alive;
    const ProcessingFailure kind = ProcessingFailures::classify(error);
    // Journals the error's own code when it has one, otherwise the name of its classified kind.
    Trace::write(Trace::Kind::failure,
                 QStringLiteral("retranscribe.failed code=") +
                     ProcessingFailures::journalCode(error).value_or(ProcessingFailures::rawValue(kind)));
    auto marking = markFailed(kind, task.item, task.attemptID);
    co_await marking;
    // True although nothing was told or finished: the caller must stop here too, since the object
    // is gone.
    if (!*alive) co_return true;
    TransientNotice::show(DictationEngine::shortMessage(error));
    finish(task);
    co_return true;
}

QCoro::Task<> Retranscribe::work(Task task) {
    const std::shared_ptr<bool> alive = m_alive;

    std::optional<whisper::TranscriptionResult> result;
    // Errors are carried out of the handlers in this pointer because co_await is not allowed
    // inside a catch block, and failing the attempt has to be awaited.
    std::exception_ptr error;
    try {
        auto transcribingPhase = storePhase(task.item, task.attemptID, ProcessingPhase::transcribing, 0);
        co_await transcribingPhase;
        if (!*alive) co_return;
        // The rebuild comes before the missing mix is made and before the sound test, since the
        // later steps read the file it may replace. Audio without a session skips it.
        if (const std::optional<QString> found = session(task.audio)) {
            auto remixing = remixIfMicrophoneWasDropped(*found, task.audio);
            co_await remixing;
        }
        auto mixing = ProcessingSupport::makeMixIfMissing(task.audio);
        const bool mixed = co_await mixing;
        if (!*alive) co_return;
        // The record's page may be open on the mix that was missing or short.
        if (mixed) library().audioMade(task.item);
        // The rule of the first pass: a soundless recording is kept for inspection, not transcribed.
        auto testing = ProcessingState::holdsNoSound(task.audio);
        // Tested after both mixing steps, so the answer holds for the audio that will be
        // transcribed.
        const bool silent = co_await testing;
        if (!*alive) co_return;
        if (silent) {
            ProcessingState::journalSilent();
            // Silence raises no exception for failedAt to classify, so this branch marks the
            // attempt, tells the user and finishes by itself.
            auto marking = markFailed(ProcessingFailure::transcriptionFailed, task.item, task.attemptID);
            co_await marking;
            if (!*alive) co_return;
            TransientNotice::show(ProcessingState::silentText());
            finish(task);
            co_return;
        }
        auto transcribing = m_dependencies.transcribe(
            task.audio, std::nullopt,
            [this, alive, item = task.item, attempt = task.attemptID](double fraction) {
                // Queued to the application object's thread, because the fraction may be reported
                // from another one. The flag is tested when the queued call runs: the object may
                // have gone in between.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [this, alive, item, attempt, fraction] {
                        if (*alive) progress(item, attempt, fraction);
                    },
                    Qt::QueuedConnection);
            },
            {});
        result = co_await transcribing;
        if (!*alive) co_return;
        auto finalizingPhase = storePhase(task.item, task.attemptID, ProcessingPhase::finalizing, 1.0);
        co_await finalizingPhase;
    } catch (...) {
        error = std::current_exception();
    }
    if (!*alive) co_return;
    // Called whether or not something failed: a null error answers false and work continues, with
    // result set.
    auto transcriptionFailed = failedAt(task, error);
    if (co_await transcriptionFailed) co_return;

    // The closure owns copies of the transcript and the path, so the other thread shares no data
    // with this coroutine.
    auto filtering = async::offThread([transcript = *result, audio = task.audio] {
        return whisper::WhisperHallucinationFilter::filter(transcript, std::optional<QString>(audio));
    });
    const whisper::WhisperFilteredTranscript filtered = co_await filtering;
    if (!*alive) co_return;
    // Kept with the attempt whichever way it ends: both markFailed and completeReprocessing
    // receive the list.
    const QList<whisper::WhisperDroppedSegment> dropped(filtered.dropped.begin(), filtered.dropped.end());
    // A transcript with nothing left after the filter fails the attempt before
    // completeReprocessing, so the record's earlier lines are not replaced.
    if (filtered.isEmpty()) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("retranscribe.empty code=no_speech_after_filter ") + journalCounts(filtered));
        // Decides whether the notice can say that an earlier transcript stayed or has to explain
        // the emptiness.
        const bool hadTurns = !library().turns(task.item).isEmpty();
        auto marking = markFailed(ProcessingFailure::transcriptionFailed, task.item, task.attemptID, dropped);
        co_await marking;
        if (!*alive) co_return;
        TransientNotice::show(hadTurns ? QStringLiteral("Новая расшифровка вышла пустой - прежняя осталась на месте")
                                       : EmptyTranscriptCauses::failureText(
                                             EmptyTranscriptCauses::of(std::nullopt, true, filtered.dropped)));
        finish(task);
        co_return;
    }
    Trace::write(Trace::Kind::state, QStringLiteral("фильтр расшифровки: повторно ") + journalCounts(filtered));

    QList<Turn> turns;
    bool namesLost = false;
    try {
        auto separating = Diarization::turns(task.audio, filtered.result, session(task.audio),
                                             [](std::optional<double>) {});
        turns = co_await separating;
    } catch (...) {
        // Failed speaker separation costs only the names: the filtered text is kept as plain turns
        // and the notice says so.
        turns = Diarization::plainTurns(filtered.result);
        namesLost = true;
    }
    if (!*alive) co_return;

    try {
        // The one step of work that replaces the record's lines; a failure up to here leaves the
        // previous ones.
        auto completing = library().completeReprocessing(task.item, task.attemptID, turns, dropped);
        co_await completing;
    } catch (...) {
        error = std::current_exception();
    }
    if (!*alive) co_return;
    // The pointer was null after the first failedAt, so an error found now comes from the
    // completion.
    auto completionFailed = failedAt(task, error);
    if (co_await completionFailed) co_return;
    QString detail = QStringLiteral("%1 %2").arg(turns.size()).arg(ProcessingState::turnsWord(turns.size()));
    if (namesLost) detail += QStringLiteral(" · без имён");
    NoticeCenter::shared().post(NoticeKind::ready, QStringLiteral("%1: разобрано заново").arg(task.title), detail,
                                task.item);
    // The naming pass is optional and needs the new lines stored first. It is awaited so that new
    // speakers are told about after it.
    if (const auto& naming = ProcessingHooks::shared().speakerAutoPass) {
        auto passing = naming(task.item, task.title, true);
        co_await passing;
        if (!*alive) co_return;
    }
    // Read again from the library, because the local list lacks whatever the naming pass changed.
    tellAboutNewSpeakers(library().turns(task.item), task.title);
    TransientNotice::show(QStringLiteral("Готово: %1 %2").arg(turns.size()).arg(ProcessingState::turnsWord(turns.size())) +
                          (task.hadNamedVoices ? QStringLiteral(". Прежняя расшифровка с именами - Ctrl+Z")
                                               : QStringLiteral(". Прежняя расшифровка - Ctrl+Z")));
    // Comes last, so the computer is kept awake and the indicator shown during naming as well.
    finish(task);
}

} // namespace sorvel::proto
