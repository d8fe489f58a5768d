#include "ProcessingState.h"

#include "ProcessingRun.h"

#include "Journal/Trace.h"
#include "KeepAwake.h"
#include "Library/Library.h"
#include "Library/ProcessingAttemptError.h"
#include "Library/Title.h"
#include "Notices/NoticeCenter.h"
#include "ProcessingHooks.h"
#include "ProcessingSupport.h"
#include "RecordMarks.h"
#include "Services/RecordingsFolder.h"
#include "Services/Preferences.h"
#include "SorvelRecorder/RecordingTrackKind.h"
#include "Retranscribe.h"
#include "Services/CancellableWait.h"
#include "Services/ShellHooks.h"
#include "Processing/TrackSilence.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/SorvelError.h"
#include "Dictation/DictationEngine.h"
#include "Transcription/BatchTranscriptionRuntime.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>

namespace sorvel::proto {

namespace {
using ProcessingSupport::describe;
} // namespace

// ---- ProcessingTaskSerialiser ----

bool ProcessingTaskSerialiser::launch(std::function<QCoro::Task<>(std::stop_token)> operation,
                                      std::function<void()> onAcknowledged) {
    if (m_current) return false;
    m_current.emplace();
    serialise(this, m_alive, std::move(operation), m_current->get_token(), std::move(onAcknowledged));
    return true;
}

void ProcessingTaskSerialiser::cancel() {
    if (m_current) m_current->request_stop();
}

QCoro::Task<> ProcessingTaskSerialiser::serialise(ProcessingTaskSerialiser* self, std::shared_ptr<bool> alive,
                                                  std::function<QCoro::Task<>(std::stop_token)> operation,
                                                  std::stop_token stop, std::function<void()> onAcknowledged) {
    try {
        auto running = operation(stop);
        co_await running;
    } catch (...) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("processing.run_threw %1").arg(describe(std::current_exception())));
    }
    if (!*alive) co_return;
    self->m_current.reset();
    if (onAcknowledged) onAcknowledged();
}

// ---- ProcessingState ----

ProcessingState::ProcessingState(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies)) {
    // A call's record goes before the import queue's files.
    if (!m_dependencies.transcribe)
        m_dependencies.transcribe = [](QString file, std::optional<BatchTranscriptionReservation> reservation,
                                       std::function<void(double)> progress, std::stop_token stop) {
            return BatchTranscriptionRuntime::shared().transcribeFirst(std::move(file), std::move(reservation),
                                                                       std::move(progress), std::move(stop));
        };
}

ProcessingState::Transcribe ProcessingState::liveTranscribe() {
    return [](QString file, std::optional<BatchTranscriptionReservation> reservation,
              std::function<void(double)> progress, std::stop_token stop) {
        return BatchTranscriptionRuntime::shared().transcribe(std::move(file), std::move(reservation),
                                                              std::move(progress), std::move(stop));
    };
}

ProcessingState::ProcessingState()
    : ProcessingState(Dependencies{}) {}

ProcessingState::~ProcessingState() = default;

ProcessingState& ProcessingState::shared() {
    static ProcessingState* state = new ProcessingState();
    return *state;
}

ProcessingState* ProcessingState::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

Library& ProcessingState::library() const {
    return m_dependencies.library ? *m_dependencies.library : Library::shared();
}

RecordMarks& ProcessingState::marks() const {
    return m_dependencies.marks ? *m_dependencies.marks : RecordMarks::shared();
}

KeepAwake& ProcessingState::keepAwake() const {
    return m_dependencies.keepAwake ? *m_dependencies.keepAwake : KeepAwake::shared();
}

QString ProcessingState::turnsWord(qint64 count) {
    const qint64 n = count < 0 ? -count : count;
    if (n % 100 >= 11 && n % 100 <= 14) return QStringLiteral("реплик");
    if (n % 10 == 1) return QStringLiteral("реплика");
    if (n % 10 >= 2 && n % 10 <= 4) return QStringLiteral("реплики");
    return QStringLiteral("реплик");
}

bool ProcessingState::busyToStart() const {
    return m_taskSerialiser.hasTask() || (m_active && m_step != ProcessStep::done);
}

bool ProcessingState::isBusy() const {
    return busyToStart() || !m_queue.empty();
}

void ProcessingState::start(const QString& title, const std::optional<QString>& audio,
                            const std::optional<QString>& session, const QDateTime& startedAt, double duration,
                            const QList<int>& marks, const std::map<int, QString>& markNotes, const Shots& shots,
                            std::optional<BatchTranscriptionReservation> reservation) {
    const bool dequeued = std::exchange(m_dequeuing, false);
    const bool busy = busyToStart();
    const auto release = [&] {
        if (reservation) reservation->releaseSoon();
    };
    if (!audio) {
        release();
        Trace::write(Trace::Kind::failure, QStringLiteral("processing.audio_missing"));
        const QString detail = QStringLiteral("Запись не сохранилась - расшифровывать нечего");
        NoticeCenter::shared().post(NoticeKind::conflict, QStringLiteral("Расшифровка не началась"), detail);
        if (busy) return;
        setTitle(title);
        setFailure(detail);
        setActive(false);
        announceBusy();
        return;
    }
    const ProcessingIdentity identity =
        ProcessingIdentity::recording(session ? *session : QFileInfo(*audio).dir().dirName());

    std::optional<int> item;
    std::optional<QUuid> attemptID;
    try {
        item = library().beginProcessingNow(identity, title, startedAt, finiteOrZero(duration), *audio,
                                            QStringLiteral("linux"), marks, shots);
        if (const std::optional<RecordProcessingState> state = library().processingState(*item))
            attemptID = state->attemptID;
        library().commitPendingAttachmentsNow(*item);
        this->marks().attachNotesDurably(markNotes, *item);
    } catch (...) {
        // A full disk in the words the recording uses; the path and the system's words go to the journal.
        const bool full = sorvel::isDiskFull(std::current_exception());
        if (full)
            Trace::write(Trace::Kind::failure,
                         QStringLiteral("processing.begin_failed ") + sorvel::describe(std::current_exception()));
        const QString message = QStringLiteral("Запись сохранена, но не удалось закрепить её в библиотеке: ") +
                                (full ? QStringLiteral("на диске не осталось места") : describe(std::current_exception()));
        release();
        if (item && attemptID) {
            try {
                library().failProcessingNow(ProcessingFailure::persistenceFailed, *item, *attemptID);
            } catch (...) {
            }
        }
        Trace::write(Trace::Kind::failure, QStringLiteral("processing.durable_begin_failed"));
        NoticeCenter::shared().post(NoticeKind::conflict, QStringLiteral("Расшифровка не началась"), message);
        if (busy) return;
        // With no record, the retry starts the recording again from its tracks.
        if (!item) m_unfiled = Waiting{title, *audio, session, startedAt, duration, marks, shots, std::nullopt};
        setTitle(title);
        setProducedItem(item);
        setFailure(message);
        setActive(false);
        // A recording taken from the line that cannot be begun again must not stall the rest.
        if (dequeued) startNextWaiting();
        announceBusy();
        return;
    }

    if (const auto& archived = ProcessingHooks::shared().recordArchived) archived(*item, session);

    if (busy) {
        m_queue.push_back({title, *audio, session, startedAt, duration, marks, shots, std::move(reservation)});
        Q_EMIT queueChanged();
        Trace::write(Trace::Kind::action, QStringLiteral("processing.enqueued item=%1").arg(*item));
        TransientNotice::show(QStringLiteral("Разберу «%1» следом за текущей").arg(Title::shortTitle(title)));
        announceBusy();
        return;
    }

    m_unfiled.reset();
    showFresh(title);
    callHook(ShellHooks::shared().restoreWidget);
    setActive(true);
    setProducedItem(item);
    setProducedAttemptID(attemptID);
    Trace::write(Trace::Kind::state,
                 QStringLiteral("processing.started item=%1 attempt=%2")
                     .arg(*item)
                     .arg(attemptID ? attemptID->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("missing")));

    Run input{title, *audio, session, duration, attemptID, std::move(reservation)};
    QPointer<ProcessingState> self(this);
    [[maybe_unused]] const bool launched = m_taskSerialiser.launch(
        [self, input = std::move(input)](std::stop_token stop) mutable -> QCoro::Task<> {
            if (!self) return []() -> QCoro::Task<> { co_return; }();
            return self->run(std::move(input), std::move(stop));
        },
        [self] {
            if (self) self->startNextWaiting();
        });
    Q_ASSERT(launched);
    announceBusy();
}

void ProcessingState::expect(const QString& title) {
    if (busyToStart()) return;
    showFresh(title);
    setProducedItem(std::nullopt);
    setProducedAttemptID(std::nullopt);
}

void ProcessingState::showFresh(const QString& title) {
    setTitle(title);
    setStep(ProcessStep::saving);
    setTold(-1);
    setProgress(0);
    setSecondsLeft(std::nullopt);
    setFailure(std::nullopt);
    setVoicesNote(std::nullopt);
    setCancelled(false);
    setDropped({});
}

void ProcessingState::startNextWaiting() {
    if (m_queue.empty()) {
        announceBusy();
        return;
    }
    Waiting next = std::move(m_queue.front());
    m_queue.pop_front();
    Q_EMIT queueChanged();
    Trace::write(Trace::Kind::action, QStringLiteral("processing.dequeue"));
    setActive(false);
    m_dequeuing = true;
    start(next.title, next.audio, next.session, next.startedAt, next.duration, next.marks, {}, next.shots,
          std::move(next.reservation));
}

void ProcessingState::cancel() {
    setCancelled(true);
    m_taskSerialiser.cancel();
    setActive(false);
    setFailure(std::nullopt);
    if (m_producedItem && m_producedAttemptID) {
        // A run whose transcript is already stored has lost nothing: its attempt is over and the
        // library refuses to mark it.
        bool lost = true;
        try {
            library().failProcessingNow(ProcessingFailure::cancelled, *m_producedItem, *m_producedAttemptID);
        } catch (const ProcessingAttemptError&) {
            lost = false;
        } catch (...) {
        }
        if (lost) {
            Trace::write(Trace::Kind::action, QStringLiteral("разбор отменён, запись сохранена без расшифровки"));
            TransientNotice::show(QStringLiteral("Разбор остановлен · запись сохранена, расшифровки нет"));
            callHook(ProcessingHooks::shared().openItem, *m_producedItem);
        }
    }
    callHook(ShellHooks::shared().playSound, QStringLiteral("event_delete"));
    announceBusy();
}

bool ProcessingState::retryFailed() {
    if (!m_failure || busyToStart()) return false;
    if (!m_producedItem) {
        if (!m_unfiled) return false;
        Waiting again = std::move(*m_unfiled);
        m_unfiled.reset();
        Trace::write(Trace::Kind::action, QStringLiteral("processing.retry_unfiled"));
        start(again.title, again.audio, again.session, again.startedAt, again.duration, again.marks, {}, again.shots,
              std::nullopt);
        return m_producedItem.has_value() && !m_failure;
    }
    const QList<Item> items = library().items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.id == *m_producedItem; });
    if (found == items.end()) return false;
    // A failure the full disk kept out of the record left its attempt in work, which refuses
    // every retranscription («Сейчас разбирается другая запись»): it is written now.
    if (const std::optional<RecordProcessingState> state = library().processingState(*m_producedItem);
        state && state->phase != ProcessingPhase::failed && state->attemptID) {
        try {
            library().failProcessingNow(ProcessingFailure::persistenceFailed, *m_producedItem, *state->attemptID);
            Trace::write(Trace::Kind::state, QStringLiteral("processing.retry wrote_the_failure item=%1").arg(*m_producedItem));
        } catch (...) {
            TransientNotice::show(
                ProcessingSupport::unsavedMessage(QStringLiteral("Не удалось сохранить повторный разбор"), std::current_exception()));
            return false;
        }
    }
    Retranscribe& retranscribe =
        m_dependencies.retranscribe ? *m_dependencies.retranscribe : Retranscribe::shared();
    if (!retranscribe.run(*found)) return false;
    setFailure(std::nullopt);
    return true;
}

QVariant ProcessingState::secondsLeftValue() const {
    return m_secondsLeft ? QVariant(*m_secondsLeft) : QVariant();
}

QVariant ProcessingState::producedItemValue() const {
    return m_producedItem ? QVariant(*m_producedItem) : QVariant();
}

QVariantList ProcessingState::droppedRows() const {
    QVariantList rows;
    for (const DroppedSegment& segment : m_dropped)
        rows.append(QVariantMap{{QStringLiteral("start"), segment.start},
                                {QStringLiteral("end"), segment.end},
                                {QStringLiteral("text"), segment.text},
                                {QStringLiteral("noText"), segment.reason.kind == DroppedSegment::Reason::Kind::noText}});
    return rows;
}

int ProcessingState::noTextCount() const {
    return int(std::count_if(m_dropped.begin(), m_dropped.end(), [](const DroppedSegment& segment) {
        return segment.reason.kind == DroppedSegment::Reason::Kind::noText;
    }));
}

int ProcessingState::inventedCount() const {
    return int(m_dropped.size()) - noTextCount();
}

// ---- Observed fields: each announces only a real change ----

void ProcessingState::announceBusy() {
    const bool busy = isBusy();
    if (busy != m_lastBusy) {
        m_lastBusy = busy;
        Q_EMIT busyChanged();
    }
    showInFeed();
}

void ProcessingState::showInFeed() {
    WorkInProgress::shared().setProcessing(m_active ? m_step : ProcessStep::done, m_title);
}

void ProcessingState::setActive(bool value) {
    if (m_active == value) return;
    m_active = value;
    Q_EMIT activeChanged();
    announceBusy();
}

void ProcessingState::setStep(ProcessStep value) {
    if (m_step == value) return;
    m_step = value;
    Q_EMIT stepChanged();
    announceBusy();
}

void ProcessingState::setProgress(int value) {
    if (m_progress == value) return;
    m_progress = value;
    Q_EMIT progressChanged();
}

void ProcessingState::setTold(int value) {
    if (m_told == value) return;
    m_told = value;
    Q_EMIT toldChanged();
}

void ProcessingState::setSecondsLeft(std::optional<int> value) {
    if (m_secondsLeft == value) return;
    m_secondsLeft = value;
    Q_EMIT secondsLeftChanged();
}

void ProcessingState::setTitle(const QString& value) {
    if (m_title == value) return;
    m_title = value;
    Q_EMIT titleChanged();
    showInFeed();
}

void ProcessingState::setProducedItem(std::optional<int> value) {
    if (m_producedItem == value) return;
    m_producedItem = value;
    Q_EMIT producedItemChanged();
}

void ProcessingState::setProducedAttemptID(std::optional<QUuid> value) {
    m_producedAttemptID = value;
}

void ProcessingState::setFailure(std::optional<QString> value) {
    if (m_failure == value) return;
    m_failure = std::move(value);
    Q_EMIT failureChanged();
}

void ProcessingState::setVoicesNote(std::optional<QString> value) {
    if (m_voicesNote == value) return;
    m_voicesNote = std::move(value);
    Q_EMIT voicesNoteChanged();
}

void ProcessingState::setDropped(QList<DroppedSegment> value) {
    if (m_dropped == value) return;
    m_dropped = std::move(value);
    Q_EMIT droppedChanged();
}

void ProcessingState::setCancelled(bool value) {
    if (m_cancelled == value) return;
    m_cancelled = value;
    Q_EMIT cancelledChanged();
}

} // namespace sorvel::proto
