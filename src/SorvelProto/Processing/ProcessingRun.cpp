#include "ProcessingRun.h"

#include "Diarization.h"
#include "EmptyTranscriptCause.h"
#include "Journal/Milestone.h"
#include "Journal/Trace.h"
#include "KeepAwake.h"
#include "Library/Library.h"
#include "Notices/NoticeCenter.h"
#include "ProcessingHooks.h"
#include "ProcessingSupport.h"
#include "Services/RecordingsFolder.h"
#include "Services/Preferences.h"
#include "SorvelRecorder/RecordingTrackKind.h"
#include "Services/CancellableWait.h"
#include "Services/ShellHooks.h"
#include "Processing/TrackSilence.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelWhisper/WhisperHallucinationFilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

// One record's run once it is filed: the steps the user sees, the transcription, the filter, the
// voices, the stored outcome and the failure that ends it.

namespace sorvel::proto {
namespace {

using ProcessingSupport::describe;

// With audio keeping off the transcript stands alone once it is filed: the record lets go of its
// audio first, then the session's tracks go. Only a recording's own session folder is touched,
// never a file the user brought from elsewhere.
QCoro::Task<> dropTracks(Library& library, int item, QString audio) {
    const std::optional<QString> session = RecordingsFolder::sessionFolder(audio);
    if (!session) {
        Trace::write(Trace::Kind::state, QStringLiteral("аудио оставлено: файл не из папки записей"));
        co_return;
    }
    bool kept = false;
    try {
        auto dropping = library.dropAudio(item);
        co_await dropping;
    } catch (...) {
        kept = true;
    }
    if (kept) {
        Trace::write(Trace::Kind::failure, QStringLiteral("аудио оставлено: запись не сохранилась"));
        co_return;
    }
    QStringList tracks{QFileInfo(audio).fileName()};
    for (const recorder::RecordingTrackKind kind :
         {recorder::RecordingTrackKind::microphone, recorder::RecordingTrackKind::system,
          recorder::RecordingTrackKind::mixed})
        tracks.append(recorder::standardFileName(kind));
    tracks.removeDuplicates();
    int removed = 0;
    for (const QString& name : tracks)
        if (QFile::remove(QDir(*session).filePath(name))) ++removed;
    Trace::write(Trace::Kind::action, QStringLiteral("аудио удалено после расшифровки: файлов %1").arg(removed));
}

// The voices note of a failed speaker separation: the error's own text, else the standard one.
QString voicesNoteFor(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& e) {
        if (!e.userText().isEmpty()) return e.userText();
    } catch (...) {
    }
    return QStringLiteral("Голоса разделить не удалось - расшифровка сохранена без имён");
}

// One keep-awake hold, given back once whichever way the run ends.
struct HoldGuard {
    KeepAwake* keeper = nullptr;
    void take(KeepAwake& k, const QString& reason) {
        k.take(reason);
        keeper = &k;
    }
    void giveBack() {
        if (keeper) std::exchange(keeper, nullptr)->giveBack();
    }
    ~HoldGuard() { giveBack(); }
};

// The speaker separation started beside the transcription. Its progress and journal lines are held
// back until the voices step shows, so the user sees the stages in their usual order; it is
// stopped when the run ends without needing it.
struct EarlySeparation {
    struct Shown {
        bool voices = false;
        std::optional<double> fraction;
        QList<std::pair<QString, bool>> lines;

        void journal(const QString& line, bool failure) {
            if (voices)
                Trace::write(failure ? Trace::Kind::failure : Trace::Kind::state, line);
            else
                lines.append({line, failure});
        }
    };

    std::shared_ptr<Shown> shown = std::make_shared<Shown>();
    std::stop_source stop;
    std::optional<std::stop_callback<std::function<void()>>> forward;
    std::optional<QCoro::Task<Diarization::Separated>> task;

    ~EarlySeparation() { stop.request_stop(); }

    // The voices step shows: what was held back comes out; the fraction reached so far.
    std::optional<double> showVoices() const {
        shown->voices = true;
        for (const auto& [line, failure] : std::exchange(shown->lines, {}))
            shown->journal(line, failure);
        return shown->fraction;
    }
};

QCoro::Task<QList<Turn>> attributed(QCoro::Task<Diarization::Separated> separating,
                                    whisper::TranscriptionResult transcription) {
    Diarization::Separated separated = co_await separating;
    auto attributing = Diarization::attributeOffThread(std::move(separated), std::move(transcription));
    QList<Turn> turns = co_await attributing;
    co_return turns;
}

} // namespace

QCoro::Task<bool> ProcessingState::holdsNoSound(QString audio) {
    auto reading = async::offThread([audio] { return TrackSilence::isSilent(audio); });
    const bool silent = co_await reading;
    co_return silent;
}

QString ProcessingState::silentText() {
    return QStringLiteral("В записи не оказалось звука. Файл сохранён — его можно проверить или разобрать снова.");
}

void ProcessingState::journalSilent() {
    Trace::write(Trace::Kind::failure, QStringLiteral("запись без звука - оставлена для проверки"));
}

QCoro::Task<> ProcessingState::storePhase(int item, QUuid attemptID, ProcessingPhase phase, double progress) {
    auto writing = ProcessingSupport::writePhase(library(), item, attemptID, phase, progress,
                                                 m_dependencies.clock.now());
    co_await writing;
}

QCoro::Task<> ProcessingState::pause(std::chrono::milliseconds duration, std::stop_token stop) {
    if (stop.stop_requested()) co_return;
    const std::shared_ptr<CancellableWait> wait = CancellableWait::start(m_dependencies.clock, duration);
    std::stop_callback cut(stop, [wait] { wait->cancel(); });
    auto over = CancellableWait::over(wait);
    co_await over;
}

QCoro::Task<> ProcessingState::showStep(ProcessStep step, std::chrono::milliseconds duration,
                                        std::optional<int> estimate, std::stop_token stop) {
    QPointer<ProcessingState> self(this);
    setStep(step);
    setSecondsLeft(estimate);
    if (stop.stop_requested()) co_return;
    setProgress(0);
    if (estimate) setSecondsLeft(*estimate <= 1 ? 1 : *estimate);
    constexpr int ticks = 24;
    int counted = 0;
    while (true) {
        auto sleeping = pause(duration / ticks, stop);
        co_await sleeping;
        if (!self || counted == ticks || stop.stop_requested()) co_return;
        ++counted;
        setProgress(counted * 100 / ticks);
        if (estimate) setSecondsLeft(std::max(*estimate - counted * *estimate / ticks, 1));
    }
}

QCoro::Task<> ProcessingState::run(Run in, std::stop_token stop) {
    QPointer<ProcessingState> self(this);
    if (!in.attemptID) {
        auto failing = fail(QStringLiteral("Не удалось закрепить попытку разбора"),
                            ProcessingFailure::persistenceFailed, std::nullopt);
        co_await failing;
        in.releaseReservation();
        co_return;
    }
    const QUuid attempt = *in.attemptID;

    auto saving = showStep(ProcessStep::saving, std::chrono::milliseconds(800), std::nullopt, stop);
    co_await saving;
    if (!self || stop.stop_requested()) {
        in.releaseReservation();
        co_return;
    }

    std::optional<QString> unmixed;
    bool mixed = false;
    try {
        auto mixing = ProcessingSupport::makeMixIfMissing(in.audio);
        mixed = co_await mixing;
    } catch (const SorvelError& error) {
        unmixed = error.userText();
    }
    if (!self) co_return;
    // The record was filed, and may be open, before its mix was there.
    if (mixed && m_producedItem) library().audioMade(*m_producedItem);
    if (unmixed) {
        // The record stays with its tracks: «Повторить расшифровку» makes the mix once there is room.
        auto failing = fail(*unmixed, ProcessingFailure::transcriptionFailed, attempt);
        co_await failing;
        in.releaseReservation();
        co_return;
    }

    auto silenceTest = holdsNoSound(in.audio);
    const bool silent = co_await silenceTest;
    if (!self) co_return;
    if (silent) {
        journalSilent();
        auto failing = fail(silentText(), ProcessingFailure::transcriptionFailed, attempt);
        co_await failing;
        in.releaseReservation();
        co_return;
    }
    const QString systemTrack = QFileInfo(in.audio).dir().filePath(QStringLiteral("system.m4a"));
    if (QFileInfo::exists(systemTrack)) {
        auto systemTest = holdsNoSound(systemTrack);
        const bool systemSilent = co_await systemTest;
        if (!self) co_return;
        if (systemSilent) {
            Trace::write(Trace::Kind::failure,
                         QStringLiteral("звук приложения не пришёл: дорожка системного звука пуста"));
            TransientNotice::show(QStringLiteral("Звук приложения не записался - в файле только микрофон"));
        }
    }

    setStep(ProcessStep::transcribing);
    setProgress(-1);
    setSecondsLeft(std::nullopt);
    if (!m_producedItem) {
        auto failing = fail(QStringLiteral("Не найден сохранённый экземпляр записи"),
                            ProcessingFailure::persistenceFailed, attempt);
        co_await failing;
        in.releaseReservation();
        co_return;
    }
    const int item = *m_producedItem;
    std::exception_ptr unsaved;
    try {
        auto storing = storePhase(item, attempt, ProcessingPhase::transcribing, 0);
        co_await storing;
    } catch (...) {
        unsaved = std::current_exception();
    }
    if (!self) co_return;
    if (unsaved) {
        auto failing = fail(ProcessingSupport::unsavedMessage(QStringLiteral("Не удалось сохранить состояние разбора"), unsaved),
                            ProcessingFailure::persistenceFailed, attempt);
        co_await failing;
        in.releaseReservation();
        co_return;
    }
    // A cancel may have come while the phase was written.
    if (stop.stop_requested()) {
        in.releaseReservation();
        co_return;
    }

    HoldGuard hold;
    hold.take(keepAwake(), QStringLiteral("расшифровка встречи"));

    const auto showFraction = [self](std::optional<double> fraction) {
        const double value = fraction ? finiteOrZero(*fraction) : 0;
        self->setProgress(std::clamp(int(value * 100), 0, 100));
    };
    // Speaker separation reads only the audio: it runs while the worker transcribes.
    EarlySeparation early;
    if (m_dependencies.overlapStages) {
        early.forward.emplace(stop, [source = early.stop]() mutable { source.request_stop(); });
        early.task.emplace(Diarization::separate(
            in.audio, in.session,
            [self, shown = early.shown, showFraction](std::optional<double> fraction) {
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, shown, fraction, showFraction] {
                        if (fraction) shown->fraction = fraction;
                        if (self && shown->voices) showFraction(fraction);
                    },
                    Qt::QueuedConnection);
            },
            early.stop.get_token(),
            [shown = early.shown](const QString& line, bool failure) { shown->journal(line, failure); }));
    }

    std::optional<whisper::TranscriptionResult> result;
    std::exception_ptr untranscribed;
    try {
        // From here the reservation is the runtime's, which releases it whatever happens.
        auto transcribing = Trace::measureAsync(QStringLiteral("расшифровка"), [&] {
            return m_dependencies.transcribe(
                in.audio, in.reservation,
                [self, attempt, own = thread()](double fraction) {
                    // The worker's events are handled on this thread: its report is written as its
                    // event is handled, never queued behind the terminal event read with it.
                    if (QThread::currentThread() == own) {
                        if (self) self->report(fraction, attempt);
                        return;
                    }
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, attempt, fraction] {
                            if (self) self->report(fraction, attempt);
                        },
                        Qt::QueuedConnection);
                },
                stop);
        });
        result = co_await transcribing;
    } catch (...) {
        untranscribed = std::current_exception();
    }
    if (untranscribed) {
        if (self) {
            auto failing = fail(ProcessingSupport::transcriptionFailureMessage(untranscribed),
                                ProcessingFailures::classify(untranscribed), attempt, std::nullopt,
                                ProcessingFailures::journalCode(untranscribed));
            co_await failing;
        }
        co_return;
    }
    if (!self || stop.stop_requested()) co_return;

    try {
        auto storing = storePhase(item, attempt, ProcessingPhase::finalizing, 1.0);
        co_await storing;
    } catch (...) {
        unsaved = std::current_exception();
    }
    if (!self) co_return;
    if (unsaved) {
        auto failing =
            fail(ProcessingSupport::unsavedMessage(QStringLiteral("Расшифровка получена, но её состояние не сохранилось"), unsaved),
                 ProcessingFailure::persistenceFailed, attempt);
        co_await failing;
        co_return;
    }

    // The energy test reads the audio, so the filter runs off the main thread.
    auto filtering = async::offThread([transcript = *result, audio = in.audio] {
        return whisper::WhisperHallucinationFilter::filter(transcript, std::optional<QString>(audio));
    });
    const whisper::WhisperFilteredTranscript filtered = co_await filtering;
    if (!self) co_return;
    const QList<DroppedSegment> dropped(filtered.dropped.begin(), filtered.dropped.end());
    setDropped(dropped);
    if (filtered.isEmpty()) {
        const EmptyTranscriptCause cause = EmptyTranscriptCauses::of(std::nullopt, true, filtered.dropped);
        auto failing =
            fail(EmptyTranscriptCauses::failureText(cause), ProcessingFailure::transcriptionFailed, attempt,
                 dropped, QStringLiteral("no_speech_after_filter ") + journalCounts(filtered));
        co_await failing;
        co_return;
    }
    Trace::write(Trace::Kind::state, QStringLiteral("фильтр расшифровки: ") + journalCounts(filtered));
    setStep(ProcessStep::voices);
    setProgress(-1);
    if (early.task)
        if (const std::optional<double> reached = early.showVoices()) showFraction(reached);

    QList<Turn> turns;
    try {
        auto separating = Trace::measureAsync(QStringLiteral("разделение голосов"), [&] {
            if (early.task) return attributed(std::move(*early.task), filtered.result);
            return Diarization::turns(
                in.audio, filtered.result, in.session,
                [self, showFraction](std::optional<double> fraction) {
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self, fraction, showFraction] {
                            if (self) showFraction(fraction);
                        },
                        Qt::QueuedConnection);
                },
                stop);
        });
        turns = co_await separating;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self || stop.stop_requested()) co_return;
        turns = Diarization::plainTurns(filtered.result);
        if (stop.stop_requested()) co_return;
        setVoicesNote(voicesNoteFor(error));
    }
    if (!self || stop.stop_requested()) co_return;

    if (!m_producedItem) {
        auto failing = fail(QStringLiteral("Не найден сохранённый экземпляр записи"),
                            ProcessingFailure::persistenceFailed, attempt);
        co_await failing;
        co_return;
    }
    const int done = *m_producedItem;
    try {
        auto completing = library().completeProcessing(done, attempt, turns, dropped);
        co_await completing;
    } catch (...) {
        unsaved = std::current_exception();
    }
    if (!self) co_return;
    if (unsaved) {
        auto failing = fail(ProcessingSupport::unsavedMessage(QStringLiteral("Расшифровка готова, но не сохранилась"), unsaved),
                            ProcessingFailure::persistenceFailed, attempt);
        co_await failing;
        co_return;
    }
    Trace::write(Trace::Kind::state,
                 QStringLiteral("разбор закончен: запись %1, реплик %2").arg(done).arg(turns.size()));

    if (const auto& naming = ProcessingHooks::shared().speakerAutoPass) {
        auto passing = naming(done, in.title, true);
        co_await passing;
        if (!self) co_return;
    }
    // After the naming pass, which still listens to the voices.
    if (!Preferences::keepAudio()) {
        auto dropping = dropTracks(library(), done, in.audio);
        co_await dropping;
        if (!self) co_return;
    }

    setStep(ProcessStep::done);
    setProgress(100);
    setSecondsLeft(std::nullopt);
    const double seconds = finiteOrZero(in.duration);
    Milestone::hit(QStringLiteral("transcript.done"),
                   {{QStringLiteral("turns"), QString::number(turns.size())},
                    {QStringLiteral("seconds"), QString::number(qint64(std::max(seconds, 0.0)))}});
    Milestone::once(QStringLiteral("transcript.first"));
    QString detail = QStringLiteral("%1 %2").arg(turns.size()).arg(turnsWord(turns.size()));
    if (m_voicesNote) detail += QStringLiteral(" · без имён");
    NoticeCenter::shared().post(NoticeKind::ready, QStringLiteral("%1 расшифрована").arg(in.title), detail, done);
    callHook(ShellHooks::shared().playSound, QStringLiteral("balink"));

    auto resting = pause(std::chrono::milliseconds(1600), stop);
    co_await resting;
    if (!self) co_return;
    setActive(false);
}

void ProcessingState::report(double fraction, const QUuid& attemptID) {
    if (!m_producedAttemptID || *m_producedAttemptID != attemptID) return;
    if (!m_producedItem) return;
    const std::optional<RecordProcessingState> state = library().processingState(*m_producedItem);
    if (!state || state->phase != ProcessingPhase::transcribing) return;
    const double value = finiteOrZero(fraction);
    const int percent = std::max(int(std::clamp(value * 100, 0.0, 1000.0)), 0);
    setProgress(std::min(percent, 99));
    const int shown = std::min(percent, 100);
    const int tenth = shown / 10;
    if (tenth == m_told) return;
    setTold(tenth);
    Trace::write(Trace::Kind::state, QStringLiteral("расшифровка · %1%").arg(shown));
    try {
        ProcessingSupport::writePhaseNow(library(), *m_producedItem, attemptID, ProcessingPhase::transcribing,
                                         std::clamp(value, 0.0, 0.99), m_dependencies.clock.now());
    } catch (...) {
        Trace::write(Trace::Kind::failure, QStringLiteral("processing.progress.persist_failed"));
    }
}

QCoro::Task<> ProcessingState::fail(QString message, ProcessingFailure kind, std::optional<QUuid> attemptID,
                                    std::optional<QList<DroppedSegment>> dropped,
                                    std::optional<QString> code) {
    if (attemptID && (!m_producedAttemptID || *m_producedAttemptID != *attemptID)) co_return;
    if (m_cancelled) co_return;
    if (m_producedItem && m_producedAttemptID) {
        QPointer<ProcessingState> self(this);
        try {
            auto failing = library().failProcessing(kind, *m_producedItem, *m_producedAttemptID, dropped);
            co_await failing;
        } catch (...) {
        }
        // A cancel while the failure was written has told the window already.
        if (!self || m_cancelled) co_return;
    }
    Trace::write(Trace::Kind::failure,
                 QStringLiteral("processing.failed code=") + code.value_or(ProcessingFailures::rawValue(kind)));
    setFailure(message);
    NoticeCenter::shared().post(NoticeKind::conflict, QStringLiteral("Расшифровка не удалась"), message);
    setActive(false);
    setProgress(0);
    setSecondsLeft(std::nullopt);
}

} // namespace sorvel::proto
