// Recording reservations and file transcription in the worker.

#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelWhisper/SpeechThreadBudget.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperError.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace sorvel::proto {

namespace {

// A failure that another preparation cannot cure: the transcription fails at once with it. A
// model that did not come from the mirror or had no room may well come on the next attempt.
bool isLastingFailure(const BatchTranscriptionRuntimeFailure& failure) {
    return (failure.kind() == BatchTranscriptionRuntimeFailure::Case::workerFailed &&
            failure.failureCode() != whisper::BatchTranscriptionFailureCode::cancelled && !failure.problem()) ||
           failure.kind() == BatchTranscriptionRuntimeFailure::Case::workerUnavailable ||
           failure.kind() == BatchTranscriptionRuntimeFailure::Case::protocolViolation;
}

} // namespace

BatchTranscriptionReservation BatchTranscriptionRuntime::reserveForRecording() {
    if (m_state.kind != BatchTranscriptionRuntimeState::Case::ready)
        throw BatchTranscriptionRuntimeFailure::notReady();
    const TranscriptionRecordingPin pin = m_supervisor->reserveRecording();
    Q_EMIT modelUseChanged();
    QPointer<TranscriptionSessionSupervisor> supervisor(m_supervisor);
    QPointer<BatchTranscriptionRuntime> runtime(this);
    // Safe from any thread: the pin is dropped on the main thread.
    auto release = [supervisor, runtime](const TranscriptionRecordingPin& held) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return;
        const auto drop = [supervisor, runtime, held] {
            if (supervisor) supervisor->releaseRecording(held);
            if (runtime) Q_EMIT runtime->modelUseChanged();
        };
        if (QThread::currentThread() == application->thread())
            drop();
        else
            QMetaObject::invokeMethod(application, drop, Qt::QueuedConnection);
    };
    return {pin, std::make_shared<BatchReservationReleaseGate>(pin, std::move(release))};
}

QCoro::Task<BatchRecordingStartOutcome>
BatchTranscriptionRuntime::startRecording(std::function<QCoro::Task<bool>()> start) {
    QPointer self(this);
    std::optional<BatchTranscriptionReservation> reservation;
    if (m_state.kind == BatchTranscriptionRuntimeState::Case::ready) {
        try {
            reservation = reserveForRecording();
        } catch (...) {
            trace(QStringLiteral("recording.transcription_reservation unavailable"));
        }
    }
    auto starting = start();
    const bool started = co_await starting;
    if (started) co_return BatchRecordingStartOutcome{BatchRecordingStartOutcome::Case::started, reservation};
    if (reservation) reservation->releaseGate->release();
    co_return BatchRecordingStartOutcome{BatchRecordingStartOutcome::Case::failed, std::nullopt};
}

QCoro::Task<whisper::TranscriptionResult>
BatchTranscriptionRuntime::transcribe(QString file, std::optional<BatchTranscriptionReservation> reservation,
                                      std::function<void(double)> progress, std::stop_token stop) {
    QPointer self(this);
    // Until the frame goes: the diarizer beside it takes only the cores it leaves idle.
    const whisper::SpeechThreadBudget::Transcribing beside;
    setActiveTranscriptions(m_activeTranscriptions + 1);
    std::optional<whisper::TranscriptionResult> result;
    std::exception_ptr failure;
    try {
        auto readying = ensureReady(stop);
        co_await readying;
        if (!self) throw whisper::TranscriptionSupervisionError::interrupted();
        const std::optional<TranscriptionRecordingPin> pin =
            reservation ? std::optional<TranscriptionRecordingPin>(reservation->pin) : std::nullopt;
        auto transcribing = m_supervisor->transcribe(file, pin, std::move(progress), stop);
        result = co_await transcribing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (reservation) reservation->releaseSoon();
    if (self) setActiveTranscriptions(m_activeTranscriptions - 1);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
}

QCoro::Task<whisper::TranscriptionResult>
BatchTranscriptionRuntime::transcribeFirst(QString file, std::optional<BatchTranscriptionReservation> reservation,
                                           std::function<void(double)> progress, std::stop_token stop) {
    QPointer self(this);
    ++m_callsFirst;
    std::optional<whisper::TranscriptionResult> result;
    std::exception_ptr failure;
    bool told = false;
    for (;;) {
        failure = nullptr;
        // A call with its own reservation is admitted by it; one without waits for the file in
        // the worker (checked twice a second), since the queue lets no other in meanwhile.
        if (reservation || !m_supervisor->busy()) {
            try {
                auto transcribing = transcribe(file, reservation, progress, stop);
                result = co_await transcribing;
            } catch (...) {
                failure = std::current_exception();
            }
            // A reservation is given back by its transcription, whatever happened.
            if (!self || !failure || reservation || !refusedForOthersWork(failure) || stop.stop_requested()) break;
        }
        if (!told) {
            trace(QStringLiteral("recording.transcription waits_for_worker"));
            told = true;
        }
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(500));
        co_await pause;
        if (!self) throw whisper::TranscriptionSupervisionError::interrupted();
        if (stop.stop_requested()) {
            failure = std::make_exception_ptr(whisper::TranscriptionSupervisionError::cancelled());
            break;
        }
    }
    if (self) --m_callsFirst;
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*result);
}

QCoro::Task<> BatchTranscriptionRuntime::ensureReady(std::stop_token stop) {
    if (m_state.kind == BatchTranscriptionRuntimeState::Case::ready && m_supervisor->hasPreparedSession())
        co_return;
    if (m_state.kind == BatchTranscriptionRuntimeState::Case::failed && m_state.failure &&
        isLastingFailure(*m_state.failure))
        throw *m_state.failure;
    if (!m_preparation) {
        // A ready state whose worker has gone is stale.
        if (m_state.kind == BatchTranscriptionRuntimeState::Case::ready)
            setState(
                BatchTranscriptionRuntimeState::failed(BatchTranscriptionRuntimeFailure::sessionEnded()));
        startPreparation();
    }
    auto waiting = waitForPreparation(m_preparation, std::move(stop));
    co_await waiting;
    switch (m_state.kind) {
    case BatchTranscriptionRuntimeState::Case::ready:
        co_return;
    case BatchTranscriptionRuntimeState::Case::failed:
        if (m_state.failure) throw *m_state.failure;
        break;
    case BatchTranscriptionRuntimeState::Case::idle:
    case BatchTranscriptionRuntimeState::Case::preparing:
        break;
    }
    throw BatchTranscriptionRuntimeFailure::notReady();
}

QCoro::Task<> BatchTranscriptionRuntime::waitForPreparation(std::shared_ptr<Preparation> preparation,
                                                            std::stop_token stop) {
    if (!preparation || preparation->finished) co_return;
    QPointer self(this);
    auto woken = std::make_shared<async::Event>();
    preparation->waiters.push_back(woken);
    // A stopped caller stops waiting; the preparation goes on for everyone else.
    std::optional<std::stop_callback<std::function<void()>>> hook;
    if (stop.stop_possible())
        hook.emplace(stop, std::function<void()>([woken] {
                         QMetaObject::invokeMethod(
                             woken.get(), [woken] { woken->set(); }, Qt::QueuedConnection);
                     }));
    co_await *woken;
    if (!self) throw whisper::TranscriptionSupervisionError::interrupted();
    if (!preparation->finished) throw whisper::TranscriptionSupervisionError::cancelled();
}

} // namespace sorvel::proto
