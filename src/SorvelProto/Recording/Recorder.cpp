/*
 * Drives one recording at a time through a ProtoRecorderClient and publishes its session, failure
 * text and flags through setters that signal changes. A start installs the handlers and then races
 * the native start against a deadline; pause and resume share one step; a stop goes from the
 * native stop to the check for a capture still running and, failing that, to a rescue from disk.
 * The state belongs to the main thread, so native handlers queue their changes there. The object
 * may be deleted during a wait, which is why coroutines check a QPointer before touching members
 * again.
 */
#include "Recording/Recorder.h"

#include "Journal/Trace.h"
#include "Recording/RecordingSetup.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelError.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace sorvel::proto {

namespace {

using recorder::RecorderError;

// Rethrows the stored exception to learn its type, so error must not be null. Only a SorvelError
// has text for the user; an empty text or another exception gives the fallback.
QString errorText(std::exception_ptr error, const QString& fallback) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& failure) {
        const QString text = failure.userText();
        return text.isEmpty() ? fallback : text;
    } catch (...) {
        return fallback;
    }
}

QString unconfirmedText() {
    return RecorderError(RecorderError::Case::captureStopUnconfirmed).userText();
}

// Compares ids only, because pausing and resuming replace the metadata of the same session. Two
// absent sessions count as the same, one absent and one present do not.
bool sameSession(const std::optional<recorder::RecordingSessionMetadata>& a,
                 const std::optional<recorder::RecordingSessionMetadata>& b) {
    if (!a || !b) return !a && !b;
    return a->id == b->id;
}

// A native start raced against its deadline. Whichever ends first settles it; a start that
// answers after the deadline with a running session is stopped again, since nobody waits for it.
struct StartRace {
    std::optional<recorder::RecordingSessionMetadata> value;
    std::exception_ptr error;
    // Set by whichever side ends first, the start or the timer; the other side sees it and leaves
    // the result alone.
    bool settled = false;
    bool timedOut = false;
    async::Event done;
};

// Holds its own copies of the race and the client and no Recorder, so a late start can still be
// stopped after the Recorder is gone.
QCoro::Task<> runStart(std::shared_ptr<StartRace> race, ProtoRecorderClient client,
                       recorder::RecordingAudioSources sources) {
    std::optional<recorder::RecordingSessionMetadata> value;
    std::exception_ptr error;
    try {
        auto starting = client.start(sources);
        value = co_await starting;
    } catch (...) {
        error = std::current_exception();
    }
    if (race->settled) {
        // A late failure needs nothing more, as nothing is running. A late success is stopped, and
        // an error from that stop is dropped because no caller is left to receive it.
        if (value) {
            Trace::write(Trace::Kind::failure,
                         QStringLiteral("запись: запуск ответил после срока - останавливаю захват"));
            auto stopping = client.stop();
            try {
                co_await stopping;
            } catch (...) {
            }
        }
        co_return;
    }
    // Everything is filled in before the event is set, since setting it lets start() go on and
    // read the result.
    race->settled = true;
    race->value = std::move(value);
    race->error = error;
    race->done.set();
}

} // namespace

// The hooks may be empty; start() and stop() test each one before calling it.
CallWatchHooks& CallWatchHooks::shared() {
    static CallWatchHooks hooks;
    return hooks;
}

// Does no recorder work: the handlers are installed by start(), not here.
Recorder::Recorder(ProtoRecorderClient client, Rescue rescue, QString root, QObject* parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_rescue(std::move(rescue))
    , m_root(std::move(root)) {}

// The rescue reads the session folders under the same root through a registry of its own, so it
// does not depend on the native recorder that has just failed to stop.
Recorder::Recorder(const QString& root, QObject* parent)
    : Recorder(
          ProtoRecorderClient::live(root),
          [root](recorder::RecordingSessionID id) -> QCoro::Task<recorder::RecordingRescue::Outcome> {
              recorder::RecordingRescue rescue{recorder::RecordingFileRegistry(root)};
              auto rescuing = rescue.rescue(std::move(id));
              co_return co_await rescuing;
          },
          root, parent) {}

Recorder& Recorder::shared() {
    static Recorder* recorder = new Recorder(recorder::RecordingFileRegistry::defaultRootDirectoryURL());
    return *recorder;
}

// An equal value is ignored, so listeners hear real changes only. The member is stored before the
// signal, so a slot that reads it back gets the new value. The setters below follow the same
// pattern.
void Recorder::setSession(std::optional<Metadata> session) {
    if (m_session == session) return;
    m_session = std::move(session);
    Q_EMIT sessionChanged();
}

void Recorder::setStartNotice(QString notice) {
    if (m_startNotice == notice) return;
    m_startNotice = std::move(notice);
    Q_EMIT startNoticeChanged();
}

// Empty for every event but a failure of the system audio that reports a late start.
QString Recorder::lateStartNotice(const recorder::CaptureEvent& event) {
    using recorder::CaptureEvent;
    if (event.side != CaptureEvent::Side::systemAudio || event.level != CaptureEvent::Level::failure ||
        !event.text.contains(CaptureEvent::lateStartWords))
        return {};
    // Tied to the wording of the event's text: if the words or the unit differ, nothing matches
    // and no notice is shown.
    static const QRegularExpression since(QStringLiteral("отдаёт звук с ([0-9]+) мс записи"));
    const QRegularExpressionMatch match = since.match(event.text);
    if (!match.hasMatch()) return {};
    // Milliseconds to seconds with one decimal and a comma: 2500 becomes "2,5".
    const double seconds = match.captured(1).toDouble() / 1000;
    return QStringLiteral("Звук системы записан с ") +
           QString::number(seconds, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')) +
           QStringLiteral(" с: что звучало раньше, не попало в запись");
}

void Recorder::setFailure(std::optional<QString> failure) {
    if (m_failure == failure) return;
    m_failure = std::move(failure);
    Q_EMIT failureChanged();
}

void Recorder::setTerminalFailure(bool terminal) {
    if (m_terminalFailure == terminal) return;
    m_terminalFailure = terminal;
    Q_EMIT terminalFailureChanged();
}

void Recorder::setStopUnconfirmed(bool unconfirmed) {
    if (m_stopUnconfirmed == unconfirmed) return;
    m_stopUnconfirmed = unconfirmed;
    Q_EMIT stopUnconfirmedChanged();
}

void Recorder::setFinished(std::optional<Metadata> finished) {
    if (m_finished == finished) return;
    m_finished = std::move(finished);
    Q_EMIT finishedChanged();
}

// None without a session, and also when the registry refuses the id with a SorvelError.
std::optional<QString> Recorder::sessionFolder() const {
    if (!m_session) return std::nullopt;
    try {
        return recorder::RecordingFileRegistry(m_root).paths(m_session->id).directoryURL;
    } catch (const SorvelError&) {
        return std::nullopt;
    }
}

QCoro::Task<> Recorder::installHandlers() {
    // The journal handler runs on the recorder's thread and writes from there; the failure
    // handler only hands the failure to the main thread.
    QPointer<Recorder> self(this);
    auto events = m_client.observeCaptureEvents([self](const recorder::CaptureEvent& event) {
        Trace::write(event.level == recorder::CaptureEvent::Level::failure ? Trace::Kind::failure
                                                                           : Trace::Kind::state,
                     event.journalLine());
        // Not only the journal: the person sees on the live page that the start was not kept.
        if (QString notice = lateStartNotice(event); !notice.isEmpty())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, notice = std::move(notice)] {
                    if (self) self->setStartNotice(notice);
                },
                Qt::QueuedConnection);
    });
    co_await events;
    auto failures = m_client.observeFailures([self](RecorderError error) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, error] {
                if (!self) return;
                // Stored before brokenReason is asked, because recordedTime returns this length
                // from then on instead of counting by the clock. Without a session there is no
                // recording it could belong to.
                if (const auto kept = error.recordedSeconds(); kept && self->m_session)
                    self->m_recordedUntil = *kept;
                self->broke(self->brokenReason(error));
            },
            Qt::QueuedConnection);
    });
    co_await failures;
}

QCoro::Task<bool> Recorder::start(recorder::RecordingAudioSources sources) {
    // A session is refused here even if it is paused. The refusals touch only the failure text, so
    // the running recording's other state stays as it is.
    if (m_stopInProgress || m_session) {
        setFailure(QStringLiteral("Дождись завершения предыдущей записи"));
        co_return false;
    }
    // Separate from the session check, because stop() clears the session even when the capture may
    // still be running. A later successful stop lifts the block.
    if (m_stopUnconfirmed) {
        setFailure(unconfirmedText());
        co_return false;
    }
    // Clears what the previous recording left behind before the first wait, so an early failure of
    // the new one is not mixed with old results.
    setFailure(std::nullopt);
    setTerminalFailure(false);
    setFinished(std::nullopt);
    setStartNotice({});
    m_recordedUntil.reset();
    QPointer<Recorder> self(this);
    // Awaited before the native start, so that events and failures of the start itself reach the
    // handlers.
    auto installing = installHandlers();
    co_await installing;
    if (!self) co_return false;

    auto race = std::make_shared<StartRace>();
    // The timer's lambda holds the race, so the race outlives this coroutine if the start settles
    // first; the timer then finds it settled and does nothing.
    QTimer::singleShot(deadline, &race->done, [race] {
        if (race->settled) return;
        race->settled = true;
        race->timedOut = true;
        race->done.set();
    });
    async::detach(runStart(race, m_client, sources), QStringLiteral("запись: запуск захвата"));
    co_await race->done;
    if (!self) co_return false;

    if (race->value) {
        setSession(race->value);
        // Taken when the start has answered, not when it was requested. recordedTime counts from
        // here.
        m_captureStartedAt = QDateTime::currentDateTimeUtc();
        if (auto& begin = CallWatchHooks::shared().begin) {
            auto watching = begin(QDateTime::currentDateTimeUtc());
            co_await watching;
        }
        co_return true;
    }
    // The start may still be running at this point. When it does answer, runStart finds the race
    // settled and stops the capture.
    if (race->timedOut) {
        // A start that never answers must not hold the start button for good.
        Trace::write(Trace::Kind::failure, QStringLiteral("запись: захват не ответил на запуск"));
        setFailure(RecorderError(RecorderError::Case::captureFailed).userText());
        m_captureStartedAt.reset();
        setSession(std::nullopt);
        co_return false;
    }
    setFailure(errorText(race->error, QStringLiteral("Не удалось начать запись")));
    // A failed start does not prove that the capture is off. If it is still on, the unconfirmed
    // text replaces the start's own error and the flag blocks further starts until a stop
    // succeeds.
    auto asking = m_client.isCapturingAudio();
    const bool capturing = co_await asking;
    if (!self) co_return false;
    setStopUnconfirmed(capturing);
    if (capturing) setFailure(unconfirmedText());
    setSession(std::nullopt);
    m_captureStartedAt.reset();
    co_return false;
}

QCoro::Task<bool> Recorder::pause() {
    return step(false);
}

QCoro::Task<bool> Recorder::resume() {
    return step(true);
}

// Both directions differ only in the native call and the error text. True means the session now
// carries the metadata the recorder returned.
QCoro::Task<bool> Recorder::step(bool resuming) {
    if (!m_session) co_return false;
    const recorder::RecordingSessionID id = m_session->id;
    if (m_stopInProgress) co_return false;
    setFailure(std::nullopt);
    QPointer<Recorder> self(this);
    // The session can end or be replaced during a wait, so an answer counts only while the id
    // taken at the beginning is still the current one.
    const auto current = [&] { return self && m_session && m_session->id == id; };
    std::exception_ptr error;
    std::optional<Metadata> metadata;
    try {
        auto stepping = resuming ? m_client.resume() : m_client.pause();
        metadata = co_await stepping;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return false;
    if (metadata) {
        // A stop that began meanwhile decides the outcome; storing this answer could bring back
        // metadata from before the stop.
        if (m_stopInProgress || !current()) co_return false;
        setSession(std::move(metadata));
        co_return true;
    }
    if (m_stopInProgress || !current()) co_return false;
    setFailure(errorText(error, resuming ? QStringLiteral("Не удалось продолжить запись")
                                         : QStringLiteral("Не удалось поставить запись на паузу")));
    // A refused pause or resume leaves the recording usable. It is terminal only if the recorder
    // itself reports the failed state, and then the flag also tells whether sound is still being
    // captured.
    auto asking = m_client.currentState();
    const recorder::RecordingSessionState state = co_await asking;
    if (!self) co_return false;
    if (state.name() != recorder::RecordingSessionState::Name::failed) co_return false;
    auto capturing = m_client.isCapturingAudio();
    const bool stillCapturing = co_await capturing;
    if (!self) co_return false;
    // Checked once more, because two further waits have passed since the last check.
    if (!m_stopInProgress && current()) {
        setTerminalFailure(true);
        setStopUnconfirmed(stillCapturing);
    }
    co_return false;
}

QCoro::Task<RecorderStopOutcome> Recorder::stop() {
    // A second call returns at once and leaves the running stop and its state alone.
    if (m_stopInProgress) co_return RecorderStopOutcome::failed();
    m_stopInProgress = true;
    // A copy from before the waits: the rescue needs its id, and the closing step compares it with
    // the session then current.
    const std::optional<Metadata> before = m_session;
    setFinished(std::nullopt);
    QPointer<Recorder> self(this);
    // The closing step, on every way out.
    const auto close = [&] {
        if (!self) return;
        // Lowered before the session is cleared: the clearing emits sessionChanged, and a slot
        // that starts a new recording from it would otherwise be refused.
        m_stopInProgress = false;
        // Only the session this stop began with is cleared, along with its clock, so another
        // session set during the waits survives.
        if (sameSession(m_session, before)) {
            m_captureStartedAt.reset();
            m_recordedUntil.reset();
            setSession(std::nullopt);
        }
    };

    // The call watch ends before the native stop. Its result is kept only if that stop succeeds,
    // since it is stored under the stopped session's id.
    std::optional<CallSpeech> speech;
    if (auto& end = CallWatchHooks::shared().end) {
        auto ending = end(QDateTime::currentDateTimeUtc());
        speech = co_await ending;
    }
    std::optional<Metadata> stopped;
    std::exception_ptr error;
    try {
        auto stopping = m_client.stop();
        stopped = co_await stopping;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return RecorderStopOutcome::failed();

    if (stopped) {
        setStopUnconfirmed(false);
        setFinished(stopped);
        if (speech) {
            if (auto& keep = CallWatchHooks::shared().keep) {
                auto keeping = keep(*speech, stopped->id.rawValue);
                co_await keeping;
            }
            Trace::write(Trace::Kind::action,
                         QStringLiteral("созвон: снято отрезков речи %1").arg(speech->spans));
        }
        // Off the main thread: the tracks are read through, longer the longer the call, while a
        // person may already be asking for something else.
        auto choosing = async::offThread([root = m_root, session = *stopped] { return trackToTranscribe(root, session); });
        const std::optional<QString> track = co_await choosing;
        if (!self) co_return RecorderStopOutcome::failed();
        const RecorderStopOutcome outcome = RecorderStopOutcome::completed(track, *stopped);
        close();
        co_return outcome;
    }

    // The native stop failed. What follows depends on whether the capture is still running: if it
    // is, no rescue is tried, as the tracks may still be growing.
    auto asking = m_client.isCapturingAudio();
    const bool capturing = co_await asking;
    if (!self) co_return RecorderStopOutcome::failed();
    setStopUnconfirmed(capturing);
    if (capturing) {
        setFailure(unconfirmedText());
        close();
        co_return RecorderStopOutcome::unconfirmed();
    }
    const QString failed = errorText(error, QStringLiteral("Не удалось корректно остановить запись"));
    // Without a session from before there is no id, so nothing on disk can be looked up.
    if (!before) {
        setFailure(failed);
        close();
        co_return RecorderStopOutcome::failed();
    }
    auto rescuing = m_rescue(before->id);
    const recorder::RecordingRescue::Outcome rescued = co_await rescuing;
    if (!self) co_return RecorderStopOutcome::failed();
    // Either sign of an empty rescue is enough to report the native stop's own error.
    if (rescued.kind == recorder::RecordingRescue::Outcome::Kind::nothing || rescued.url.isEmpty()) {
        setFailure(failed);
        close();
        co_return RecorderStopOutcome::failed();
    }
    // The metadata from before the stop stands in, because the recorder returned none.
    setFinished(before);
    // The tracks survived but the mix did not. The outcome is recovered in both branches; only the
    // texts tell the user and the journal whether mixing is still to come.
    if (rescued.kind == recorder::RecordingRescue::Outcome::Kind::unmixed) {
        setFailure(QStringLiteral("Захват прервался, дорожки записи уцелели - сведу их перед расшифровкой"));
        Trace::write(
            Trace::Kind::action,
            QStringLiteral(
                "запись: остановка не удалась, смешанная дорожка не записалась - сдаю встречу по дорожкам"));
        close();
        co_return RecorderStopOutcome::recovered(rescued.url, *before);
    }
    setFailure(QStringLiteral("Захват прервался, но запись уцелела - расшифровываю её"));
    Trace::write(Trace::Kind::action,
                 QStringLiteral("запись: захват отказал, дорожки на диске целы - спасаю встречу"));
    close();
    co_return RecorderStopOutcome::recovered(rescued.url, *before);
}

// Only a full disk names the length kept; the other errors use their own text, or a general one if
// that is empty.
QString Recorder::brokenReason(const RecorderError& error) const {
    if (error.value() == RecorderError::Case::diskFull) {
        // The recording stops now: what it keeps is what was recorded until now, or where the
        // capture ended it.
        const auto down = [](double t) { return std::floor(t); };
        const int kept = recordedSeconds(QDateTime::currentDateTimeUtc(), down).value_or(0);
        return QStringLiteral("На диске не осталось места - сохранено ") + keptLength(kept) +
               QStringLiteral(" записи");
    }
    const QString text = error.userText();
    return text.isEmpty() ? QStringLiteral("Запись прервалась") : text;
}

// The units grow with the length and the smaller ones are dropped: 45 gives "45 с", 120 gives "2
// мин", 125 gives "2 мин 5 с", and 3725 gives "1 ч 2 мин" with its 5 seconds left out.
QString Recorder::keptLength(int seconds) {
    if (seconds < 60) return QStringLiteral("%1 с").arg(seconds);
    if (seconds < 3600)
        return seconds % 60 ? QStringLiteral("%1 мин %2 с").arg(seconds / 60).arg(seconds % 60)
                            : QStringLiteral("%1 мин").arg(seconds / 60);
    return QStringLiteral("%1 ч %2 мин").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

// Ignored without a session, so a failure that arrives after the stop changes nothing. The session
// itself stays set: this only publishes the reason and calls onBroke, if there is one.
void Recorder::broke(const QString& reason) {
    if (!m_session) return;
    setFailure(reason);
    if (onBroke) onBroke(reason);
}

// Wall-clock time since the start, less the finished pauses and the one still open. At 100 s after
// the start, with 20 s of earlier pauses and a pause opened 10 s ago, it gives 70. The result is
// not limited, so a date before the start gives a negative one.
std::optional<double> Recorder::recordedTime(const QDateTime& date) const {
    if (!m_session || !m_captureStartedAt) return std::nullopt;
    if (m_recordedUntil) return *m_recordedUntil;
    double t = double(m_captureStartedAt->msecsTo(date)) / 1000.0 - m_session->accumulatedPausedDuration;
    // Limited to 0, since a date before the pause began would otherwise add time.
    if (m_session->pauseStartedAt)
        t -= std::max(0.0, double(m_session->pauseStartedAt->msecsTo(date)) / 1000.0);
    return t;
}

std::optional<recorder::RecordingAudioSources> Recorder::sources(const RecordingSetup& setup) {
    return setup.sources();
}

// Static, with all it needs passed in, because stop() runs it on another thread. The path returned
// may name a mix that does not exist yet.
std::optional<QString> Recorder::trackToTranscribe(const QString& root, const Metadata& session) {
    using recorder::RecordingTrackKind;
    try {
        const recorder::RecordingSessionPaths paths = recorder::RecordingFileRegistry(root).paths(session.id);
        // A mix the stop could not write is made from the tracks before it is read.
        if (const auto mixed = paths.trackURLs.find(RecordingTrackKind::mixed);
            mixed != paths.trackURLs.end() && recorder::RecordingRescue::mixIsMissingNow(mixed->second))
            return mixed->second;
        // The mix comes first because it holds both sides; a single track is used only if no mix
        // exists, the system's before the microphone's. None is returned if no file is found or
        // the registry throws a SorvelError.
        for (RecordingTrackKind kind :
             {RecordingTrackKind::mixed, RecordingTrackKind::system, RecordingTrackKind::microphone}) {
            const auto found = paths.trackURLs.find(kind);
            if (found != paths.trackURLs.end() && QFileInfo::exists(found->second)) return found->second;
        }
    } catch (const SorvelError&) {
    }
    return std::nullopt;
}

} // namespace sorvel::proto
