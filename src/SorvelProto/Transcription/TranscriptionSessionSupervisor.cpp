#include "SorvelProto/Transcription/TranscriptionSessionSupervisor.h"

#include "SorvelProto/Transcription/WorkerTraceText.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelWhisper/SpeechThreadBudget.h"
#include "SorvelWhisper/WhisperError.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"

#include <QCoreApplication>
#include <QPointer>

namespace sorvel::proto {

using whisper::BatchSessionCommand;
using whisper::TranscriptionSupervisionError;
using whisper::WhisperError;
using whisper::WhisperRuntimeActivity;

namespace {

BatchTranscriptionRuntimeFailure supervisorBusy() {
    return BatchTranscriptionRuntimeFailure::runtimeBusy(WhisperRuntimeActivity::batchTranscription);
}

} // namespace

TranscriptionSessionSupervisor::TranscriptionSessionSupervisor(Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_c(std::move(collaborators)) {}

TranscriptionSessionSupervisor::~TranscriptionSessionSupervisor() {
    // Nothing resumes into a supervisor that has gone: its worker gets the end of its input, and
    // the recognizer is no longer held for it.
    if (!m_session) return;
    m_session->watchdog->finish();
    m_session->connection.closeInput();
    if (m_c.releaseRuntime) m_c.releaseRuntime();
}

void TranscriptionSessionSupervisor::trace(const QString& line) const {
    if (m_c.traceSink) m_c.traceSink(line);
}

bool TranscriptionSessionSupervisor::hasPreparedSession() const {
    return m_session && m_session->prepared && !m_session->leaving;
}

QCoro::Task<std::optional<BatchTranscriptionRuntimeFailure>>
TranscriptionSessionSupervisor::prepare(bool cold, PhaseHandler phase) {
    if (m_request || m_launching) co_return supervisorBusy();
    if (hasPreparedSession()) {
        if (m_pin) co_return supervisorBusy();
        auto verifying = startRequest(Kind::verification, std::nullopt, BatchSessionCommand::Prepare{}, 0, {},
                                      {}, false, {});
        const Outcome outcome = co_await verifying;
        co_return preparationResult(outcome);
    }
    if (m_session) {
        QPointer self(this);
        auto retiring = retireSession();
        co_await retiring;
        if (!self) co_return BatchTranscriptionRuntimeFailure::interrupted();
        // Another caller may have started a worker while this one was retiring the old one.
        if (m_request || m_launching || m_session) co_return supervisorBusy();
    }
    auto preparing = launchAndPrepare(cold, std::move(phase));
    co_return co_await preparing;
}

QCoro::Task<std::optional<BatchTranscriptionRuntimeFailure>>
TranscriptionSessionSupervisor::launchAndPrepare(bool cold, PhaseHandler phase) {
    QPointer self(this);
    m_launching = true;
    std::exception_ptr acquisitionError;
    if (m_c.acquireRuntime) {
        try {
            auto acquiring = m_c.acquireRuntime();
            co_await acquiring;
        } catch (...) {
            acquisitionError = std::current_exception();
        }
    }
    if (!self) co_return BatchTranscriptionRuntimeFailure::interrupted();
    if (acquisitionError) {
        m_launching = false;
        co_return acquisitionFailure(acquisitionError);
    }

    std::optional<TranscriptionHelperConnection> connection;
    std::exception_ptr launchError;
    try {
        auto launching = m_c.client.launch({});
        connection = co_await launching;
    } catch (...) {
        launchError = std::current_exception();
    }
    if (!self) {
        if (connection) connection->closeInput();
        co_return BatchTranscriptionRuntimeFailure::interrupted();
    }
    if (!connection) {
        if (m_c.releaseRuntime) m_c.releaseRuntime();
        m_launching = false;
        if (whisper::WhisperLocalTranscriber::isCancellation(launchError))
            co_return BatchTranscriptionRuntimeFailure::cancelled();
        if (m_c.preparationReport)
            m_c.preparationReport(fallbackReport(QStringLiteral("worker_unavailable"), cold));
        co_return BatchTranscriptionRuntimeFailure::workerUnavailable();
    }
    m_launching = false;
    startSession(*connection);
    if (!m_session) {
        const Outcome vanished =
            failed(std::make_exception_ptr(BatchTranscriptionRuntimeFailure::interrupted()));
        deliverPreparationReport(vanished, cold);
        co_return BatchTranscriptionRuntimeFailure::interrupted();
    }
    auto requesting = startRequest(Kind::preparation, std::nullopt, BatchSessionCommand::Prepare{}, 0, {},
                                   std::move(phase), cold, {});
    const Outcome outcome = co_await requesting;
    if (!self) co_return preparationResult(outcome);
    deliverPreparationReport(outcome, cold);
    co_return preparationResult(outcome);
}

void TranscriptionSessionSupervisor::startSession(const TranscriptionHelperConnection& connection) {
    const QUuid id = QUuid::createUuid();
    const double now = m_c.clock.now();
    m_inputCloser.set(connection.closeInput);
    auto ticks = m_c.clock.ticks();
    m_session = Session{id, connection, now, false, std::nullopt, false, ticks};
    async::detach(watch(ticks, id), QStringLiteral("модель встреч: часы сеанса"), this);
    async::detach(readEvents(connection.events, id), QStringLiteral("модель встреч: ответы компонента"),
                  this);
    trace(QStringLiteral("worker.session.start session=%1 pid=%2")
              .arg(WorkerTraceText::id(id))
              .arg(connection.processIdentifier));
}

QCoro::Task<TranscriptionSessionSupervisor::Outcome> TranscriptionSessionSupervisor::startRequest(
    Kind kind, std::optional<TranscriptionRecordingPin> pin, BatchSessionCommand::Operation operation,
    double audioDuration, Progress progress, PhaseHandler phase, bool cold, std::stop_token stop) {
    const QUuid id = QUuid::createUuid();
    const double now = m_c.clock.now();
    m_lastNow = now;
    trace(QStringLiteral("worker.request.start session=%1 request=%2 kind=%3 audio=%4")
              .arg(WorkerTraceText::id(m_session->id), WorkerTraceText::id(id), kindWord(kind))
              .arg(WorkerTraceText::seconds(audioDuration)));
    auto waiter = std::make_shared<Waiter>();
    Request request;
    request.id = id;
    request.kind = kind;
    request.pin = pin;
    request.waiter = waiter;
    request.progress = std::move(progress);
    request.phaseHandler = std::move(phase);
    request.startedAt = request.stageStartedAt = request.preparationStartedAt = request.lastGrowthAt = now;
    request.audioDuration = audioDuration;
    request.stage = kind == Kind::transcription ? Stage::firstProgress
                    : kind == Kind::preparation ? Stage::launched
                                                : Stage::verification;
    request.cold = kind == Kind::preparation && cold;
    m_request = std::move(request);

    // A stop reaches the worker as a cancel, from the main thread whatever thread asked for it.
    std::optional<std::stop_callback<std::function<void()>>> hook;
    if (stop.stop_possible()) {
        QPointer self(this);
        hook.emplace(stop, std::function<void()>([self, id] {
                         QMetaObject::invokeMethod(
                             QCoreApplication::instance(),
                             [self, id] {
                                 if (self) self->cancelRequest(id);
                             },
                             Qt::QueuedConnection);
                     }));
    }
    try {
        m_session->connection.send(
            BatchSessionCommand{BatchSessionCommand::currentVersion, id, std::move(operation)});
    } catch (...) {
        complete(id, failed(failureOf(kind, FailureCase::interrupted)));
    }
    co_await waiter->done;
    co_return std::move(*waiter->outcome);
}

QCoro::Task<whisper::TranscriptionResult>
TranscriptionSessionSupervisor::transcribe(QString audioPath, std::optional<TranscriptionRecordingPin> pin,
                                           Progress progress, std::stop_token stop) {
    QPointer self(this);
    admit(pin);
    std::optional<double> duration;
    if (m_c.audioDuration) {
        auto measuring = m_c.audioDuration(audioPath);
        duration = co_await measuring;
    }
    if (!self) throw TranscriptionSupervisionError::interrupted();
    admit(pin);
    const BatchSessionCommand::Transcribe request{audioPath, m_c.language ? m_c.language() : std::nullopt,
                                                  whisper::SpeechThreadBudget::leavesACore()};
    auto running = startRequest(Kind::transcription, pin, request, duration.value_or(0), std::move(progress),
                                {}, false, std::move(stop));
    Outcome outcome = co_await running;
    switch (outcome.kind) {
    case Outcome::Case::transcription:
        co_return std::move(outcome.result);
    case Outcome::Case::failure:
        std::rethrow_exception(outcome.failure);
    case Outcome::Case::prepared:
        break;
    }
    throw TranscriptionSupervisionError::protocolViolation();
}

void TranscriptionSessionSupervisor::admit(const std::optional<TranscriptionRecordingPin>& pin) const {
    if (m_pin != pin || m_request || m_launching)
        throw WhisperError::runtimeBusy(WhisperRuntimeActivity::batchTranscription);
    if (!m_session || !m_session->prepared || m_session->leaving || m_session->requestedEnd)
        throw BatchTranscriptionRuntimeFailure::notReady();
}

TranscriptionRecordingPin TranscriptionSessionSupervisor::reserveRecording() {
    if (!hasPreparedSession()) throw BatchTranscriptionRuntimeFailure::notReady();
    if (m_pin || m_request || m_launching) throw supervisorBusy();
    m_pin = TranscriptionRecordingPin{QUuid::createUuid()};
    return *m_pin;
}

void TranscriptionSessionSupervisor::releaseRecording(const TranscriptionRecordingPin& pin) {
    if (m_pin == pin) m_pin.reset();
}

std::optional<BatchTranscriptionRuntimeFailure>
TranscriptionSessionSupervisor::preparationResult(const Outcome& outcome) {
    switch (outcome.kind) {
    case Outcome::Case::prepared:
        return std::nullopt;
    case Outcome::Case::transcription:
        return BatchTranscriptionRuntimeFailure::protocolViolation();
    case Outcome::Case::failure:
        break;
    }
    try {
        std::rethrow_exception(outcome.failure);
    } catch (const BatchTranscriptionRuntimeFailure& failure) {
        return failure;
    } catch (...) {
    }
    return BatchTranscriptionRuntimeFailure::interrupted();
}

BatchTranscriptionRuntimeFailure
TranscriptionSessionSupervisor::acquisitionFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const BatchTranscriptionRuntimeFailure& failure) {
        return failure;
    } catch (const whisper::CancellationError&) {
        return BatchTranscriptionRuntimeFailure::cancelled();
    } catch (const WhisperError& failure) {
        if (failure.kind() == WhisperError::Case::runtimeBusy)
            return BatchTranscriptionRuntimeFailure::runtimeBusy(failure.activity());
        if (failure.kind() == WhisperError::Case::cancelled)
            return BatchTranscriptionRuntimeFailure::cancelled();
    } catch (...) {
    }
    return BatchTranscriptionRuntimeFailure::interrupted();
}

ModelPreparationReport TranscriptionSessionSupervisor::fallbackReport(const QString& kind, bool cold) const {
    ModelPreparationReport report;
    report.outcome = ModelPreparationReport::Outcome::failed(kind);
    report.stage = ModelPreparationReport::Stage::launch;
    report.cold = cold;
    report.limitSeconds =
        WorkerTraceText::seconds(cold ? m_c.limits.coldPreparationDeadline : m_c.limits.preparationDeadline);
    return report;
}

void TranscriptionSessionSupervisor::deliverPreparationReport(const Outcome& outcome, bool cold) {
    const std::optional<ModelPreparationReport> recorded = std::exchange(m_preparationEnd, std::nullopt);
    if (!m_c.preparationReport) return;
    if (recorded)
        m_c.preparationReport(*recorded);
    else if (outcome.kind == Outcome::Case::failure)
        m_c.preparationReport(fallbackReport(QStringLiteral("interrupted"), cold));
}

QString TranscriptionSessionSupervisor::kindWord(Kind kind) {
    switch (kind) {
    case Kind::transcription:
        return QStringLiteral("transcribe");
    case Kind::preparation:
        return QStringLiteral("prepare");
    case Kind::verification:
        break;
    }
    return QStringLiteral("verify");
}

std::exception_ptr TranscriptionSessionSupervisor::failureOf(Kind kind, FailureCase failure) {
    if (kind == Kind::transcription) {
        switch (failure) {
        case FailureCase::interrupted:
            return std::make_exception_ptr(TranscriptionSupervisionError::interrupted());
        case FailureCase::protocolViolation:
            return std::make_exception_ptr(TranscriptionSupervisionError::protocolViolation());
        case FailureCase::cancelled:
            return std::make_exception_ptr(TranscriptionSupervisionError::cancelled());
        }
    }
    switch (failure) {
    case FailureCase::interrupted:
        return std::make_exception_ptr(BatchTranscriptionRuntimeFailure::interrupted());
    case FailureCase::protocolViolation:
        return std::make_exception_ptr(BatchTranscriptionRuntimeFailure::protocolViolation());
    case FailureCase::cancelled:
        break;
    }
    return std::make_exception_ptr(BatchTranscriptionRuntimeFailure::cancelled());
}

} // namespace sorvel::proto
