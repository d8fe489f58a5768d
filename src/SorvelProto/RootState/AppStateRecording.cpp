// The root state's recording commands: start, pause and resume, stop with the hand-over to
// processing, and a capture that broke.

#include "Journal/Milestone.h"
#include "Journal/Trace.h"
#include "Notices/NoticeCenter.h"
#include "Playback/Sound.h"
#include "Record/AudioLevels.h"
#include "Recording/Recorder.h"
#include "Recording/RecordingHooks.h"
#include "Recording/RecordingSetup.h"
#include "Recording/RecordingState.h"
#include "RootState/AppState.h"
#include "Services/ShellHooks.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/UserDefaults.h"
#include "Titles/AutoTitle.h"
#include "Transcription/BatchTranscriptionRuntime.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <cmath>

namespace sorvel::proto {

namespace {

const QString conferenceBundle = QStringLiteral("ru.yandex.desktop.telemost");

// Prefers the recorder's own failure text and falls back to the general one for an unconfirmed
// stop.
QString unconfirmedDetail(const Recorder& recorder) {
    return recorder.failure().value_or(
        recorder::RecorderError(recorder::RecorderError::Case::captureStopUnconfirmed).userText());
}

// Runs the level engine while the microphone is recorded; otherwise resets it and puts its access
// back to unknown. A pause passes false to get the same reset.
void levelsFor(bool microphone) {
    AudioLevels& levels = AudioLevels::shared();
    if (microphone) {
        levels.start();
        return;
    }
    levels.resetEngine();
    levels.setAccess(AudioLevels::Access::unknown);
}

// A hook, when set, takes the place of the batch transcription runtime. Either way the start
// closure is handed over and not called here, so its receiver decides when the recorder starts.
QCoro::Task<BatchRecordingStartOutcome> startWorker(std::function<QCoro::Task<bool>()> start) {
    if (const auto& hook = RecordingHooks::shared().startWorker) {
        auto starting = hook(std::move(start));
        co_return co_await starting;
    }
    auto starting = BatchTranscriptionRuntime::shared().startRecording(std::move(start));
    co_return co_await starting;
}

} // namespace

RecordingHooks& RecordingHooks::shared() {
    static RecordingHooks hooks;
    return hooks;
}

// Binds recorder and setup as a pair and replaces the recorder's onBroke. Neither object is taken
// over, so the caller keeps them alive while they are in use. The callback holds a QPointer
// because the recorder may outlive this state.
void AppState::useRecorder(Recorder& recorder, RecordingSetup& setup) {
    m_recorder = &recorder;
    m_recordingSetup = &setup;
    QPointer<AppState> self(this);
    recorder.onBroke = [self](const QString& reason) {
        if (self) self->recordingBroke(reason);
    };
}

// The first use without an earlier useRecorder binds the shared pair, which is why a const getter
// casts its constness away. Binding both at once also keeps recorder and setup from coming from
// different pairs.
Recorder& AppState::recorder() const {
    if (!m_recorder) const_cast<AppState*>(this)->useRecorder(Recorder::shared(), RecordingSetup::shared());
    return *m_recorder;
}

RecordingSetup& AppState::recordingSetup() const {
    if (!m_recordingSetup)
        const_cast<AppState*>(this)->useRecorder(Recorder::shared(), RecordingSetup::shared());
    return *m_recordingSetup;
}

void AppState::setRecordingSources(std::optional<recorder::RecordingAudioSources> sources) {
    if (m_recordingSources == sources) return;
    m_recordingSources = std::move(sources);
    Q_EMIT recordingSourcesChanged();
}

// Writes its choice into the shared setup and does not put the earlier source and app back
// afterwards.
void AppState::recordEverything() {
    RecordingSetup& setup = recordingSetup();
    setup.setSource(AudioSource::both);
    setup.setApp(std::nullopt);
    startRecording();
}

void AppState::openRecording() {
    setRoute(Route::add);
    setAddMode(AddMode::idle);
    setAppPickerOpen(true);
}

void AppState::startRecording() {
    // The second flag covers the time between this call and the moment startTask marks the
    // recording as running; without it a second press in between would start another one.
    if (m_recording.isRecording() || m_startingRecording) {
        Trace::write(Trace::Kind::action,
                     QStringLiteral("«Записать» - уже идёт или запускается, нажатие пропущено"));
        return;
    }
    RecordingSetup& setup = recordingSetup();
    Trace::write(Trace::Kind::action, QStringLiteral("«Записать» - источник ") + caseName(setup.source()));
    // Sources and blocker are checked before the route and mode change, so a refused start leaves
    // the user on the same page with a notice.
    const auto sources = Recorder::sources(setup);
    if (!sources) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("запись не начата: приложение для записи не выбрано"));
        showNotice(QStringLiteral("Выбери приложение, звук которого писать"));
        return;
    }
    if (const auto blocker = setup.blocker()) {
        Trace::write(Trace::Kind::failure, QStringLiteral("запись не начата: источник звука недоступен"));
        showNotice(*blocker);
        return;
    }
    // The page turns to recording before the recorder has answered; startTask puts the mode back
    // to idle if the start fails.
    setStartingRecording(true);
    setRoute(Route::add);
    setAddMode(AddMode::recording);
    m_recording.setSeconds(0);
    // Read again by the time the recording runs, for a start from anywhere but the home page.
    setup.lookAtDisk();
    async::detach(startTask(QPointer<AppState>(this), *sources), QStringLiteral("запись: запуск"), this);
}

QCoro::Task<> AppState::startTask(QPointer<AppState> self, recorder::RecordingAudioSources sources) {
    // Held by QPointer because the state and the recorder can both go away while the worker is
    // starting.
    QPointer<Recorder> recorder(&self->recorder());
    auto starting = startWorker([self, recorder, sources]() -> QCoro::Task<bool> {
        // The start sound plays before the recorder starts, also when the start then fails.
        if (self) self->play(Sound::recordStart.rawValue());
        if (!recorder) co_return false;
        auto running = recorder->start(sources);
        co_return co_await running;
    });
    BatchRecordingStartOutcome outcome = co_await starting;
    if (!self || !recorder) {
        // No one is left to keep the reservation for the recording, so it is given back at once.
        if (outcome.reservation) outcome.reservation->releaseSoon();
        co_return;
    }
    if (outcome.kind == BatchRecordingStartOutcome::Case::failed) {
        self->setAddMode(AddMode::idle);
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("запись не началась: ") +
                         recorder->failure().value_or(QStringLiteral("причина не названа")));
        if (recorder->stopUnconfirmed()) {
            NoticeCenter::shared().post(
                NoticeKind::conflict, QStringLiteral("Остановка записи не подтверждена"),
                recorder::RecorderError(recorder::RecorderError::Case::captureStopUnconfirmed).userText());
        }
        self->showNotice(recorder->failure().value_or(QStringLiteral("Не удалось начать запись")));
        // Dropped on the failed path as well as at the end, or startRecording would go on skipping
        // presses.
        self->setStartingRecording(false);
        co_return;
    }
    Trace::write(Trace::Kind::state, QStringLiteral("запись пошла"));
    callHook(RecordingHooks::shared().keepAwakeHold, QStringLiteral("запись встречи"));
    RecordingState& state = self->m_recording;
    // What the last recording left is cleared before the recording flag goes up, so whatever
    // reacts to the flag does not meet old marks or shots.
    state.setMarkNotes({});
    state.setLastMark(std::nullopt);
    state.setLastShot(std::nullopt);
    state.setLastShotSecond(std::nullopt);
    state.setRecording(true);
    self->setRecordingSources(sources);
    // Kept while the recording runs; stopRecording passes it on with the hand-over.
    self->m_recordingReservation =
        outcome.reservation ? std::make_shared<BatchTranscriptionReservation>(*outcome.reservation) : nullptr;
    const RecordingHooks& hooks = RecordingHooks::shared();
    if (const auto& session = recorder->session()) {
        // Consent for a session still noted from before ends before the new id replaces it, as
        // that id is needed to end it.
        if (const auto previous = state.agentSessionID()) callHook(hooks.liveConsentEnd, *previous);
        state.setAgentSessionID(session->id.rawValue);
        callHook(hooks.liveConsentBegin, session->id.rawValue);
        callHook(hooks.agentLiveSessionChanged);
    }
    callHook(hooks.agentRecordingStarted);
    levelsFor(sources.includesMicrophone);
    callHook(hooks.startWidgetClock);
    self->setStartingRecording(false);
    if (const QString room = self->recordingSetup().spaceWarning(); !room.isEmpty()) self->showNotice(room);
}

void AppState::togglePause() {
    // The session is required because pauseTask compares its id after the wait.
    if (!m_recording.isRecording() || !recorder().session()) return;
    async::detach(
        pauseTask(QPointer<AppState>(this), recorder().session()->id.rawValue, m_recording.isPaused()),
        QStringLiteral("запись: пауза"), this);
}

QCoro::Task<> AppState::pauseTask(QPointer<AppState> self, QString session, bool wasPaused) {
    QPointer<Recorder> recorder(&self->recorder());
    auto stepping = wasPaused ? recorder->resume() : recorder->pause();
    const bool done = co_await stepping;
    if (!self || !recorder) co_return;
    // While the recorder was busy the recording may have stopped or another may have begun. The
    // result then belongs to a session that is over, and applying it would change the wrong one.
    if (!self->m_recording.isRecording() || !recorder->session() ||
        recorder->session()->id.rawValue != session)
        co_return;
    if (done) {
        self->m_recording.setPaused(!wasPaused);
        // After a resume the levels start again if the microphone is among the sources; after a
        // pause the argument is false and the engine is reset.
        levelsFor(wasPaused && self->recordingMicrophone());
        // A paused capture hears nothing: the call's level falls to 0 rather than hang.
        if (!wasPaused) AudioLevels::shared().resetSystem();
        self->tap(Sound::pause.rawValue());
        co_return;
    }
    const QString text =
        recorder->failure().value_or(wasPaused ? QStringLiteral("Не удалось продолжить запись")
                                               : QStringLiteral("Не удалось поставить запись на паузу"));
    // A terminal failure ends the recording through recordingBroke, which stops it and hands over
    // what there is. After any other failure the recording keeps its earlier paused or running
    // state and the user gets a notice.
    if (recorder->terminalFailure())
        self->recordingBroke(text);
    else
        self->showNotice(text);
}

// The immediate half of a stop: flags, levels and sound change here and the hand-over is filled,
// while stopTask waits for the recorder. The recording flag goes down before that wait, so a
// second stop or a late recordingBroke finds nothing to do.
void AppState::stopRecording(const std::optional<QString>& reason) {
    const RecordingHooks& hooks = RecordingHooks::shared();
    // Done before the check for a running recording, so a stop without one still ends the consent
    // and tells the agent hooks.
    if (const auto agent = m_recording.agentSessionID()) {
        m_recording.setAgentSessionID(std::nullopt);
        callHook(hooks.liveConsentEnd, *agent);
        callHook(hooks.agentLiveSessionChanged);
    }
    callHook(hooks.agentRecordingStopped);
    if (!m_recording.isRecording()) {
        Trace::write(Trace::Kind::action, QStringLiteral("«Стоп» - записи нет, нажатие пропущено"));
        return;
    }
    callHook(hooks.widgetRecordStopped, reason);
    Recorder& recorder = this->recorder();
    // The recorder's count replaces the one on display, using the rounding passed in: 61.6 becomes
    // 62. Without a count the displayed seconds stand. This has to come before the trace line and
    // the hand-over, which both read them.
    if (const auto seconds =
            recorder.recordedSeconds(QDateTime::currentDateTimeUtc(), [](double t) { return std::round(t); });
        seconds && *seconds != m_recording.seconds()) {
        m_recording.setSeconds(*seconds);
    }
    QString line = QStringLiteral("«Стоп» на %1 с").arg(m_recording.seconds());
    if (reason) line += QStringLiteral(", причина: ") + *reason;
    Trace::write(Trace::Kind::action, line);
    m_recording.setRecording(false);
    setRecordingSources(std::nullopt);
    callHook(hooks.keepAwakeRelease);
    AudioLevels::shared().resetEngine();
    AudioLevels::shared().setAccess(AudioLevels::Access::unknown);
    AudioLevels::shared().resetSystem();
    m_recording.setPaused(false);
    // The live page's stop button plays no sound of its own: this is the one stop sound.
    play(Sound::recordStop.rawValue());
    // Shared, as stopTask goes on using it after this function has returned.
    auto handOver = std::make_shared<ProcessingHandOver>();
    handOver->title = recordingTitle();
    callHook(hooks.expectProcessing, handOver->title);
    setAddMode(AddMode::processing);
    if (m_processingTitle != handOver->title) {
        m_processingTitle = handOver->title;
        Q_EMIT processingTitleChanged();
    }
    // Copied before marks and shots are cleared below, so the next recording does not begin with
    // those of this one.
    handOver->duration = double(m_recording.seconds());
    handOver->marks = m_recording.markSeconds();
    handOver->markNotes = m_recording.markNotes();
    handOver->shots = m_recording.shotFiles();
    m_recording.setMarkSeconds({});
    m_recording.setShotFiles({});
    // From here the hand-over alone carries the reservation, and each early end in stopTask has to
    // release it.
    if (m_recordingReservation) handOver->reservation = *m_recordingReservation;
    m_recordingReservation.reset();
    async::detach(stopTask(QPointer<AppState>(this), handOver, reason), QStringLiteral("запись: остановка"),
                  this);
}

void AppState::stopRecordingAndQuit() {
    if (!m_recording.isRecording()) {
        QCoreApplication::quit();
        return;
    }
    Trace::write(Trace::Kind::action, QStringLiteral("окно закрыто во время записи: остановить и выйти"));
    // Raised before the stop begins, since QuitAfter in stopTask reads it when that task ends.
    m_quitWhenStopped = true;
    stopRecording(std::nullopt);
}

QCoro::Task<> AppState::stopTask(QPointer<AppState> self, std::shared_ptr<ProcessingHandOver> handOver,
                                 std::optional<QString> reason) {
    QPointer<Recorder> recorder(&self->recorder());
    auto stopping = recorder->stop();
    const RecorderStopOutcome outcome = co_await stopping;
    // However the stop went, the files are closed and the hand-over made below, before the quit.
    struct QuitAfter {
        QPointer<AppState> state;
        // Runs at whichever co_return ends the task, as a coroutine's locals are destroyed there.
        // The exchange lowers the flag, so one request quits once, and the zero timer lets the
        // task finish before the application leaves its loop. If the state is gone, no quit is
        // asked for.
        ~QuitAfter() {
            if (state && std::exchange(state->m_quitWhenStopped, false))
                QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        }
    } quitAfter{self};
    if (!self || !recorder) {
        if (handOver->reservation) handOver->reservation->releaseSoon();
        co_return;
    }
    using Case = RecorderStopOutcome::Case;
    // An unconfirmed stop sends nothing to processing: the reservation is released and the page
    // returns to idle. The widget is still told that the stop is over, as on the normal path.
    if (outcome.kind == Case::unconfirmed) {
        if (handOver->reservation) handOver->reservation->releaseSoon();
        const QString detail = unconfirmedDetail(*recorder);
        NoticeCenter::shared().post(NoticeKind::conflict, QStringLiteral("Остановка записи не подтверждена"),
                                    detail);
        self->showNotice(detail);
        self->setAddMode(AddMode::idle);
        callHook(RecordingHooks::shared().widgetStopHandedOver);
        co_return;
    }
    if (outcome.kind == Case::completed && outcome.audio) {
        Milestone::hit(QStringLiteral("record.done"),
                       {{QStringLiteral("seconds"), QString::number(qint64(handOver->duration))}});
        Milestone::once(QStringLiteral("record.first"));
    }
    // A failed stop passes on neither audio nor session, and its start time becomes the present
    // moment. Title, duration, marks and shots still travel with the hand-over.
    if (outcome.kind != Case::failed) handOver->audio = outcome.audio;
    if (outcome.session && outcome.kind != Case::failed) {
        handOver->session = outcome.session->id.rawValue;
        handOver->startedAt = outcome.session->startedAt;
    } else {
        handOver->startedAt = QDateTime::currentDateTimeUtc();
    }
    // Noted now, because the hand-over may be moved away below and the last check still needs the
    // answer.
    const bool handedAudio = handOver->audio.has_value();
    if (const auto& start = RecordingHooks::shared().startProcessing) {
        start(std::move(*handOver));
    } else {
        // Nobody processes yet: the worker goes free and the session stays on disk, where the
        // unfinished-sessions look finds it.
        if (handOver->reservation) handOver->reservation->releaseSoon();
        Trace::write(Trace::Kind::state,
                     QStringLiteral("запись: разбор не подключён, сессия осталась на диске"));
    }
    // Processing has filed the record by now, or it files none.
    callHook(RecordingHooks::shared().widgetStopHandedOver);
    // A reason given by the caller comes first; the recorder's failure is shown only when there is
    // no reason and no audio was handed over.
    if (reason)
        self->showNotice(*reason);
    else if (!handedAudio && recorder->failure())
        self->showNotice(*recorder->failure());
}

// The check makes a repeated report of the same break harmless, since stopRecording lowers the
// flag. The notice text is also the stop reason, so stopTask can show it again when the recorder
// has finished.
void AppState::recordingBroke(const QString& reason) {
    if (!m_recording.isRecording()) return;
    Trace::write(Trace::Kind::failure, QStringLiteral("запись прервалась: ") + reason);
    NoticeCenter::shared().post(NoticeKind::conflict, QStringLiteral("Запись прервалась"), reason);
    const QString text = QStringLiteral("Запись прервалась: ") + reason;
    showNotice(text);
    stopRecording(text);
}

// The first match wins: audio in use by conferenceBundle gives «Телемост», then the app chosen as
// the source gives its name, and otherwise the title is «Запись». Without the busy hook the first
// case drops out. The date is added in each case.
QString AppState::recordingTitle() const {
    QString title = QStringLiteral("Запись");
    const auto& busy = RecordingHooks::shared().audioProcessBusy;
    const RecordingSetup& setup = recordingSetup();
    if (busy && busy(conferenceBundle))
        title = QStringLiteral("Телемост");
    else if (setup.source() == AudioSource::app && setup.app())
        title = setup.app()->name;
    return AutoTitle::withDate(title, QDateTime::currentDateTime());
}

void AppState::screenshot() {
    // Without a session folder there is nowhere to put the shot, so the call does nothing.
    if (const auto folder = recorder().sessionFolder()) callHook(RecordingHooks::shared().shoot, *folder);
}

void AppState::showWidget(const QString& form) {
    callHook(RecordingHooks::shared().showWidget, form);
}

} // namespace sorvel::proto
