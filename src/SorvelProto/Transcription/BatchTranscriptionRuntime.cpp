#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"

#include "SorvelProto/Transcription/LocalTranscriber.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelStorage/Async/Detach.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <limits>

namespace sorvel::proto {

using whisper::WhisperRuntimeLease;

namespace {

constexpr double workerTerminationGrace = 5;

QString preflightPhaseName(const BatchTranscriptionPreparationPhase& phase) {
    switch (phase.kind) {
    case BatchTranscriptionPreparationPhase::Case::provisioning:
        return QStringLiteral("provisioning");
    case BatchTranscriptionPreparationPhase::Case::launched:
        return QStringLiteral("launched");
    case BatchTranscriptionPreparationPhase::Case::runtimePreparing:
        break;
    }
    return QStringLiteral("runtime_preparing");
}

// Failures after which warmth is not to be trusted: the next preparation is announced as cold.
bool forgetsWarmth(const BatchTranscriptionRuntimeFailure& failure) {
    return failure.kind() == BatchTranscriptionRuntimeFailure::Case::workerFailed ||
           failure.kind() == BatchTranscriptionRuntimeFailure::Case::interrupted ||
           failure.kind() == BatchTranscriptionRuntimeFailure::Case::protocolViolation;
}

// The batch lease, with the in-process copy of the model unloaded, kept in the holder.
QCoro::Task<> acquireBatchLease(BatchRuntimeLeaseClient leases, std::shared_ptr<HelperLeaseHolder> holder) {
    const WhisperRuntimeLease lease = leases.reserve();
    std::exception_ptr unloadFailure;
    try {
        auto unloading = leases.unload(lease);
        co_await unloading;
    } catch (...) {
        unloadFailure = std::current_exception();
    }
    if (unloadFailure) {
        leases.release(lease);
        std::rethrow_exception(unloadFailure);
    }
    holder->hold(lease);
}

} // namespace

void BatchTranscriptionRuntime::journalLine(const QString& line) {
    Trace::write(Trace::Kind::state, line);
}

BatchTranscriptionRuntime& BatchTranscriptionRuntime::shared() {
    // Lives as long as the application.
    static BatchTranscriptionRuntime* runtime =
        new BatchTranscriptionRuntime(localTranscriber());
    return *runtime;
}

BatchTranscriptionRuntime::BatchTranscriptionRuntime(whisper::WhisperLocalTranscriber& transcriber,
                                                     QObject* parent)
    : BatchTranscriptionRuntime(transcriber, Dependencies{}, parent) {}

BatchTranscriptionRuntime::BatchTranscriptionRuntime(whisper::WhisperLocalTranscriber& transcriber,
                                                     Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_warmth(std::move(dependencies.warmth))
    , m_traceSink(dependencies.trace)
    , m_leaseHolder(std::make_shared<HelperLeaseHolder>())
    , m_supervisor(nullptr) {
    showNotice = [](const QString& text) { TransientNotice::show(text); };
    const BatchRuntimeLeaseClient leases =
        dependencies.leaseClient.value_or(BatchRuntimeLeaseClient::live(transcriber));
    const std::shared_ptr<HelperLeaseHolder> holder = m_leaseHolder;
    QPointer<BatchTranscriptionRuntime> reference(this);

    TranscriptionSessionSupervisor::Collaborators parts;
    parts.client = dependencies.helper.value_or(TranscriptionHelperClient::live(
        std::nullopt, {}, workerTerminationGrace, dependencies.trace, dependencies.clock.sleep));
    parts.acquireRuntime = [leases, holder] { return acquireBatchLease(leases, holder); };
    parts.releaseRuntime = [leases, holder] {
        if (const std::optional<WhisperRuntimeLease> lease = holder->take()) leases.release(*lease);
    };
    parts.clock = std::move(dependencies.clock);
    parts.limits = dependencies.limits;
    parts.audioDuration = std::move(dependencies.audioDuration);
    parts.traceSink = dependencies.trace;
    parts.slowPreparation = std::move(dependencies.slowPreparation);
    parts.preparationReport = std::move(dependencies.preparationReport);
    parts.sessionEnded = [reference](const TranscriptionSessionEnd& end) {
        if (reference) reference->sessionDidEnd(end);
    };
    parts.eventHandled = std::move(dependencies.eventHandled);
    parts.language = std::move(dependencies.language);
    m_supervisor = new TranscriptionSessionSupervisor(std::move(parts), this);

    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this,
                &BatchTranscriptionRuntime::closeWorkerInput);
}

BatchTranscriptionRuntime::~BatchTranscriptionRuntime() = default;

void BatchTranscriptionRuntime::trace(const QString& line) const {
    if (m_traceSink) m_traceSink(line);
}

void BatchTranscriptionRuntime::setState(BatchTranscriptionRuntimeState state) {
    if (m_state == state) return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void BatchTranscriptionRuntime::setPreparingCold(bool cold) {
    if (m_preparingCold == cold) return;
    m_preparingCold = cold;
    Q_EMIT preparingColdChanged();
}

void BatchTranscriptionRuntime::setActiveTranscriptions(qint64 count) {
    if (m_activeTranscriptions == count) return;
    m_activeTranscriptions = count;
    Q_EMIT activeTranscriptionsChanged();
    Q_EMIT modelUseChanged();
}

void BatchTranscriptionRuntime::setVerifying(bool verifying) {
    if (m_verifying == verifying) return;
    m_verifying = verifying;
    Q_EMIT modelUseChanged();
}

bool BatchTranscriptionRuntime::keepsModelForWork() const {
    switch (m_state.kind) {
    case BatchTranscriptionRuntimeState::Case::preparing:
        return true;
    case BatchTranscriptionRuntimeState::Case::ready:
        return m_supervisor->heldPin().has_value() || m_activeTranscriptions > 0 || m_verifying ||
               m_preparation != nullptr;
    case BatchTranscriptionRuntimeState::Case::idle:
    case BatchTranscriptionRuntimeState::Case::failed:
        break;
    }
    return false;
}

QCoro::Task<> BatchTranscriptionRuntime::letGo() {
    if (m_state.kind != BatchTranscriptionRuntimeState::Case::ready || keepsModelForWork()) co_return;
    QPointer self(this);
    trace(QStringLiteral("batch.let_go"));
    auto stopping = m_supervisor->shutdown();
    co_await stopping;
    // A worker already gone leaves a ready state that no session stands behind.
    if (self && m_state.kind == BatchTranscriptionRuntimeState::Case::ready && !m_supervisor->hasPreparedSession())
        setState(BatchTranscriptionRuntimeState::idle());
}

void BatchTranscriptionRuntime::closeWorkerInput() {
    m_supervisor->inputCloser().closeInput();
}

void BatchTranscriptionRuntime::startPreparation() {
    if (m_preparation) return;
    m_generation = m_generation >= std::numeric_limits<quint64>::max() ? 1 : m_generation + 1;
    const bool cold = !m_warmth.isWarm();
    setPreparingCold(cold);
    setState(BatchTranscriptionRuntimeState::preparing(BatchTranscriptionPreparationPhase::launched()));
    m_preparation = std::make_shared<Preparation>();
    async::detach(runPreparation(m_generation, cold, m_preparation),
                  QStringLiteral("модель встреч: подготовка"), this);
}

QCoro::Task<> BatchTranscriptionRuntime::runPreparation(quint64 generation, bool cold,
                                                        std::shared_ptr<Preparation> preparation) {
    QPointer self(this);
    auto phase = [self, generation](const BatchTranscriptionPreparationPhase& value) {
        if (self) self->updatePhase(value, generation);
    };
    auto preparing = m_supervisor->prepare(cold, phase);
    std::optional<BatchTranscriptionRuntimeFailure> result = co_await preparing;
    if (!self) co_return;
    if (!result && !m_supervisor->hasPreparedSession())
        result = BatchTranscriptionRuntimeFailure::sessionEnded();
    finishPreparation(generation, result);
    preparation->finished = true;
    for (const std::shared_ptr<async::Event>& waiter : preparation->waiters)
        waiter->set();
}

void BatchTranscriptionRuntime::updatePhase(const BatchTranscriptionPreparationPhase& phase,
                                            quint64 generation) {
    if (generation != m_generation || m_state.kind != BatchTranscriptionRuntimeState::Case::preparing) return;
    setState(BatchTranscriptionRuntimeState::preparing(phase));
    if (phase.kind == BatchTranscriptionPreparationPhase::Case::provisioning) {
        // A download means a new model: its first load on this system is the slow one.
        m_warmth.forget();
        setPreparingCold(true);
    }
    trace(QStringLiteral("batch.preflight phase=") + preflightPhaseName(phase));
}

void BatchTranscriptionRuntime::finishPreparation(
    quint64 generation, const std::optional<BatchTranscriptionRuntimeFailure>& result) {
    if (generation != m_generation) return;
    m_preparation.reset();
    if (!result) {
        m_warmth.remember();
        setPreparingCold(false);
        setState(BatchTranscriptionRuntimeState::ready());
        trace(QStringLiteral("batch.preflight outcome=ready"));
        return;
    }
    if (forgetsWarmth(*result)) m_warmth.forget();
    setState(BatchTranscriptionRuntimeState::failed(*result));
    trace(QStringLiteral("batch.preflight outcome=") + result->failureName());
}

void BatchTranscriptionRuntime::verify() {
    if (m_state.kind != BatchTranscriptionRuntimeState::Case::ready) {
        if (m_state.kind != BatchTranscriptionRuntimeState::Case::preparing) startPreparation();
        return;
    }
    if (m_verifying) return;
    setVerifying(true);
    async::detach(runVerification(), QStringLiteral("модель встреч: проверка"), this);
}

QCoro::Task<> BatchTranscriptionRuntime::runVerification() {
    QPointer self(this);
    auto verifying = m_supervisor->prepare(false, {});
    const std::optional<BatchTranscriptionRuntimeFailure> result = co_await verifying;
    if (!self) co_return;
    setVerifying(false);
    if (!result) {
        trace(QStringLiteral("batch.verify outcome=ready"));
        co_return;
    }
    if (result->kind() == BatchTranscriptionRuntimeFailure::Case::runtimeBusy) {
        if (showNotice) showNotice(QStringLiteral("Модель встреч сейчас расшифровывает — она работает"));
        co_return;
    }
    if (m_state.kind == BatchTranscriptionRuntimeState::Case::ready)
        setState(BatchTranscriptionRuntimeState::failed(*result));
    trace(QStringLiteral("batch.verify outcome=") + result->failureName());
}

void BatchTranscriptionRuntime::sessionDidEnd(const TranscriptionSessionEnd& end) {
    if (m_state.kind == BatchTranscriptionRuntimeState::Case::ready)
        setState(
            end.kind == TranscriptionSessionEnd::Case::shutdown
                ? BatchTranscriptionRuntimeState::idle()
                : BatchTranscriptionRuntimeState::failed(BatchTranscriptionRuntimeFailure::sessionEnded()));
    trace(QStringLiteral("batch.session_end reason=") + sessionEndName(end));
}

QString BatchTranscriptionRuntime::sessionEndName(const TranscriptionSessionEnd& end) {
    if (end.kind != TranscriptionSessionEnd::Case::exited)
        return TranscriptionSessionSupervisor::endName(end);
    return QStringLiteral("exited_%1_%2").arg(end.exit.reasonText()).arg(end.exit.status);
}

} // namespace sorvel::proto
