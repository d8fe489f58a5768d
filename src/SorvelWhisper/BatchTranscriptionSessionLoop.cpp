/*
 * Runs a worker session: a detached reader takes command lines and passes them to accept(), which
 * starts, cancels or refuses requests. One request at a time is held in m_active; its detached
 * coroutine reports through m_output and ends in finish(), which frees the slot. Transcription
 * needs an earlier successful preparation. Stopping sets m_stopping and cancels the active
 * request, and run() returns only when that request has finished.
 */
#include "BatchTranscriptionSessionLoop.h"

#include "BatchSessionCommand.h"
#include "SpeechThreadBudget.h"
#include "SorvelStorage/Async/Detach.h"
#include "WhisperError.h"

namespace sorvel::whisper {
namespace {

using Code = BatchTranscriptionFailureCode;
using Phase = BatchTranscriptionPhase;

// A missing model gives Provisioning without progress, and a download at 0.4 gives Provisioning
// with 0.4. States not listed give nothing, so no event is written for them.
std::optional<Phase> phaseOf(const WhisperRuntimeState& state) {
    using S = WhisperRuntimeState;
    if (std::holds_alternative<S::ModelMissing>(state.value)) return Phase{Phase::Provisioning{}};
    if (const auto* downloading = std::get_if<S::Downloading>(&state.value))
        return Phase{Phase::Provisioning{downloading->progress}};
    if (std::holds_alternative<S::Unloaded>(state.value) ||
        std::holds_alternative<S::Downloaded>(state.value) || std::holds_alternative<S::Loading>(state.value))
        return Phase{Phase::RuntimePreparing{}};
    return std::nullopt;
}

} // namespace

BatchTranscriptionSessionLoop::BatchTranscriptionSessionLoop(BatchSessionRuntime& runtime,
                                                             std::shared_ptr<BatchSessionOutput> output)
    : m_runtime(runtime)
    , m_output(std::move(output)) {}

// The reader may still be waiting for a line. It holds its own share of this flag and checks it
// before touching the loop again.
BatchTranscriptionSessionLoop::~BatchTranscriptionSessionLoop() {
    *m_readerCancelled = true;
}

// Asked only about failed transcriptions; a failed preparation ends the session whatever its code.
bool BatchTranscriptionSessionLoop::sessionSurvives(BatchTranscriptionFailureCode code) {
    return code == Code::cancelled || code == Code::unsupportedAudio;
}

QCoro::Task<qint32> BatchTranscriptionSessionLoop::run(BatchSessionLines& lines) {
    async::detach(readLines(lines, m_readerCancelled), QStringLiteral("сессия расшифровки: чтение команд"));
    co_await m_stopped;
    *m_readerCancelled = true;
    co_return 0;
}

QCoro::Task<> BatchTranscriptionSessionLoop::readLines(BatchSessionLines& lines,
                                                       std::shared_ptr<bool> cancelled) {
    for (;;) {
        std::optional<BatchSessionLine> line;
        try {
            auto reading = lines.next();
            line = co_await reading;
        } catch (...) {
            // A read error is treated as the end of input and stops the session in the same way.
            line.reset();
        }
        // Must come before any use of a member, because the loop may be gone by the time the read
        // completes.
        if (*cancelled) co_return;
        if (!line) break;
        if (!accept(*line)) co_return;
    }
    stopSession();
}

bool BatchTranscriptionSessionLoop::accept(const BatchSessionLine& line) {
    if (m_stopping) return false;
    const QByteArray text = line.text.trimmed();
    // Blank lines are skipped, but a line that was too long arrives without text and must go on to
    // be refused.
    if (!line.tooLong && text.isEmpty()) return true;
    std::optional<BatchSessionCommand> command;
    if (!line.tooLong) try {
            command = BatchSessionCommand::decode(text);
        } catch (...) {
        }
    if (!command || !command->isValid()) {
        m_output->write(BatchSessionEvent::sessionFailure(Code::invalidCommand));
        stopSession();
        return false;
    }
    const QUuid& id = command->requestID;
    if (std::holds_alternative<BatchSessionCommand::Prepare>(command->operation)) {
        startPreparation(id);
    } else if (const auto* transcribe = std::get_if<BatchSessionCommand::Transcribe>(&command->operation)) {
        startTranscription(id, *transcribe);
    } else if (std::holds_alternative<BatchSessionCommand::Cancel>(command->operation)) {
        // A Cancel for a request that is not active, perhaps because it has just finished, is
        // ignored without an answer.
        if (m_active && m_active->requestID == id) cancelActive();
    } else {
        stopSession();
        return false;
    }
    return true;
}

// With a request active this only asks it to stop; finish() later releases run(). When idle, run()
// is released here.
void BatchTranscriptionSessionLoop::stopSession() {
    m_stopping = true;
    if (m_active)
        cancelActive();
    else
        resumeStopIfIdle();
}

void BatchTranscriptionSessionLoop::cancelActive() {
    // The stop is requested before the interrupt drops the stream, so that a coroutine woken by
    // the drop already sees a cancellation.
    m_active->cancel->request_stop();
    if (m_active->interrupt) m_active->interrupt();
}

void BatchTranscriptionSessionLoop::startPreparation(const QUuid& requestID) {
    // A second request is refused under its own ID, while the active one and the session carry on.
    if (m_active) {
        m_output->write(BatchSessionEvent::terminal(
            requestID, BatchTranscriptionTerminal::failure(Code::invalidCommand)));
        return;
    }
    auto cancel = std::make_shared<std::stop_source>();
    // After a successful preparation the runtime is only asked whether it is still ready, with no
    // phases written.
    if (m_prepared) {
        m_active = Active{requestID, cancel, {}};
        async::detach(confirmPreparation(requestID),
                      QStringLiteral("сессия расшифровки: проверка готовности"));
        return;
    }
    const bool announce = !m_announcedLaunch;
    m_announcedLaunch = true;
    // Shared between the coroutine that reads the stream and the interrupt below, so that either
    // can drop it.
    auto stream = std::make_shared<std::optional<WhisperRuntimePreparationStream>>();
    // Set before the coroutine is called: a QCoro task runs at once up to its first suspension,
    // and finish() ignores a request that is not active.
    m_active = Active{requestID, cancel, [stream] { stream->reset(); }};
    async::detach(runPreparation(requestID, announce, cancel, stream),
                  QStringLiteral("сессия расшифровки: подготовка"));
}

QCoro::Task<> BatchTranscriptionSessionLoop::confirmPreparation(QUuid requestID) {
    bool ready = false;
    try {
        auto asking = m_runtime.isReady();
        ready = co_await asking;
    } catch (...) {
        ready = false;
    }
    if (ready)
        finish(requestID, {BatchTranscriptionTerminal::Prepared{}}, {}, false);
    else
        finish(requestID, BatchTranscriptionTerminal::failure(Code::runtimeUnavailable), {}, true);
}

// The arguments are taken by value because the coroutine outlives the command that accept()
// decoded.
QCoro::Task<> BatchTranscriptionSessionLoop::runPreparation(
    QUuid requestID, bool announce, std::shared_ptr<std::stop_source> cancel,
    std::shared_ptr<std::optional<WhisperRuntimePreparationStream>> stream) {
    if (announce) m_output->write(BatchSessionEvent::phase(requestID, {Phase::Launched{}}));
    std::exception_ptr failure;
    try {
        stream->emplace(m_runtime.preparationEvents());
        for (;;) {
            if (cancel->stop_requested() || !stream->has_value()) break;
            auto reading = (*stream)->next();
            const std::optional<WhisperRuntimeReadiness> readiness = co_await reading;
            if (!readiness || cancel->stop_requested()) break;
            if (auto phase = phaseOf(readiness->state))
                m_output->write(BatchSessionEvent::phase(requestID, *phase));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    stream->reset();
    // Checked before the error, so that a failure brought on by dropping the stream is reported as
    // cancelled.
    if (cancel->stop_requested()) co_return failPreparation(requestID, Code::cancelled);
    if (failure)
        co_return failPreparation(requestID, BatchTranscriptionFailureCodes::fromError(failure),
                                  BatchTranscriptionFailureCodes::problemOf(failure));
    // The end of the stream alone does not prove readiness, so the runtime is asked as well.
    bool ready = false;
    try {
        auto asking = m_runtime.isReady();
        ready = co_await asking;
    } catch (...) {
    }
    if (cancel->stop_requested()) co_return failPreparation(requestID, Code::cancelled);
    if (!ready) co_return failPreparation(requestID, Code::runtimeUnavailable);
    finishPreparation(requestID);
}

void BatchTranscriptionSessionLoop::failPreparation(const QUuid& requestID, BatchTranscriptionFailureCode code,
                                                    std::optional<ModelPreparationProblem> problem) {
    finish(requestID, BatchTranscriptionTerminal::failure(code, problem), {}, true);
}

void BatchTranscriptionSessionLoop::finishPreparation(const QUuid& requestID) {
    // Checked here as well as in finish(), so that a request no longer active neither marks the
    // session prepared nor writes RuntimeReady.
    if (!m_active || m_active->requestID != requestID) return;
    m_prepared = true;
    m_output->write(BatchSessionEvent::phase(requestID, {Phase::RuntimeReady{}}));
    finish(requestID, {BatchTranscriptionTerminal::Prepared{}}, {}, false);
}

void BatchTranscriptionSessionLoop::startTranscription(const QUuid& requestID,
                                                       const BatchSessionCommand::Transcribe& request) {
    if (m_active) {
        m_output->write(BatchSessionEvent::terminal(
            requestID, BatchTranscriptionTerminal::failure(Code::invalidCommand)));
        return;
    }
    if (!m_prepared) {
        m_output->write(BatchSessionEvent::terminal(
            requestID, BatchTranscriptionTerminal::failure(Code::runtimeUnavailable)));
        return;
    }
    // Opened before the transcription starts, because emitProgress() drops reports for a request
    // that is not open.
    m_output->beginProgress(requestID);
    // The worker cannot see the application's recording or call; its engines count with it.
    SpeechThreadBudget::setRecording(request.recording);
    auto cancel = std::make_shared<std::stop_source>();
    m_active = Active{requestID, cancel, {}};
    async::detach(runTranscription(requestID, request, cancel),
                  QStringLiteral("сессия расшифровки: расшифровка"));
}

QCoro::Task<> BatchTranscriptionSessionLoop::runTranscription(QUuid requestID,
                                                              BatchSessionCommand::Transcribe request,
                                                              std::shared_ptr<std::stop_source> cancel) {
    auto output = m_output;
    // Captures the output and the ID but not the loop, since the runtime may call it from any
    // thread.
    auto progress = [output, requestID](double fraction) { output->emitProgress(fraction, requestID); };
    std::optional<TranscriptionResult> result;
    std::exception_ptr failure;
    try {
        auto transcribing =
            m_runtime.transcribe(request.audioPath, request.language, progress, cancel->get_token());
        result = co_await transcribing;
    } catch (...) {
        failure = std::current_exception();
    }
    // A result that arrives after a cancellation is discarded and the request ends as cancelled.
    if (result && !cancel->stop_requested()) {
        finish(requestID, {BatchTranscriptionTerminal::Transcription{std::move(*result)}},
               {BatchSessionEvent::phase(requestID, {Phase::Finalizing{}})}, false);
        co_return;
    }
    // The exception is looked at only without a stop request; there is no result then, so failure
    // is set.
    const Code code =
        cancel->stop_requested() ? Code::cancelled : BatchTranscriptionFailureCodes::fromError(failure);
    // After cancelled the next command is still served; after chunkLost, for example, the session
    // ends.
    finish(requestID, BatchTranscriptionTerminal::failure(code), {}, !sessionSurvives(code));
}

void BatchTranscriptionSessionLoop::finish(const QUuid& requestID, BatchTranscriptionTerminal terminal,
                                           std::vector<BatchSessionEvent> closingEvents, bool endsSession) {
    if (!m_active || m_active->requestID != requestID) return;
    // Freed before resumeStopIfIdle(), which releases run() only when no request is active.
    m_active.reset();
    closingEvents.push_back(BatchSessionEvent::terminal(requestID, std::move(terminal)));
    // Writes the closing events and then the terminal, so a successful transcription ends with
    // finalizing followed by its result.
    m_output->closeProgress(requestID, closingEvents);
    if (endsSession) m_stopping = true;
    resumeStopIfIdle();
}

void BatchTranscriptionSessionLoop::resumeStopIfIdle() {
    // The waiter resumes from the event loop, so the request that ended here has left the loop first.
    if (m_stopping && !m_active) m_stopped.set();
}

} // namespace sorvel::whisper
