// The supervisor's watch over the request in flight: stage deadlines, stalls, cancellation,
// and the ends of sessions it decides on.

#include "SorvelProto/Transcription/ExitRace.h"
#include "SorvelProto/Transcription/TranscriptionSessionSupervisor.h"
#include "SorvelProto/Transcription/WorkerTraceText.h"

#include <QPointer>

namespace sorvel::proto {

using whisper::BatchSessionCommand;
using whisper::TranscriptionStallStage;
using whisper::TranscriptionSupervisionError;

// Runs one session's timer loop. Each tick is handled to its end before the next is asked for, so
// two ticks from this loop never overlap, and the loop stops when the stream yields no time.
QCoro::Task<> TranscriptionSessionSupervisor::watch(std::shared_ptr<TranscriptionClockTicks> ticks,
                                                    QUuid sessionID) {
    // The coroutine can outlive the supervisor, so this guarded pointer is tested after each
    // co_await, before a member is touched.
    QPointer self(this);
    for (;;) {
        auto next = ticks->next();
        const std::optional<double> time = co_await next;
        if (!time || !self) co_return;
        auto ticking = tick(*time, sessionID);
        co_await ticking;
        if (!self) co_return;
    }
}

// Launched, preparation and verification have no stall stage of their own and are all reported as
// preparation.
TranscriptionStallStage TranscriptionSessionSupervisor::stallStage(Stage stage) {
    switch (stage) {
    case Stage::provisioning:
        return TranscriptionStallStage::provisioning;
    case Stage::firstProgress:
        return TranscriptionStallStage::firstProgress;
    case Stage::decoding:
        return TranscriptionStallStage::decoding;
    case Stage::finalization:
        return TranscriptionStallStage::finalization;
    case Stage::launched:
    case Stage::preparation:
    case Stage::verification:
        break;
    }
    return TranscriptionStallStage::preparation;
}

// The answer can change during a request, because handlePhase sets cold when a provisioning phase
// arrives.
double TranscriptionSessionSupervisor::preparationDeadline(const Request& request) const {
    return request.cold ? m_c.limits.coldPreparationDeadline : m_c.limits.preparationDeadline;
}

// Picks at most one stalled stage for the request in flight and hands it to stall. Ticks for an
// ended session, or with no request, do nothing.
QCoro::Task<> TranscriptionSessionSupervisor::tick(double now, QUuid sessionID) {
    if (!isSession(sessionID) || !m_request) co_return;
    // endOfPreparation measures durations up to m_lastNow, so it must be current before a stall
    // completes the request.
    m_lastNow = now;
    Request& request = *m_request;
    const QUuid id = request.id;
    const TranscriptionSessionLimits& limits = m_c.limits;
    std::optional<TranscriptionStallStage> stalled;
    // Until the cancel deadline passes, a cancelled request stays subject to the ordinary limits
    // of its stage below.
    if (request.cancelDeadline && now >= *request.cancelDeadline) {
        stalled = stallStage(request.stage);
    } else {
        switch (request.stage) {
        case Stage::launched:
        case Stage::preparation: {
            // handlePhase restarts preparationStartedAt on entry to the preparation stage, so time
            // spent provisioning is not charged to it.
            const double elapsed = now - request.preparationStartedAt;
            // Worked out before the callback below. After that callback only local values decide
            // the outcome, so it may end the request without leaving a dangling reference in use.
            const bool overdue = elapsed >= preparationDeadline(request);
            if (!request.reportedSlowPreparation && elapsed >= limits.slowPreparationNotice) {
                // Set before the callback, so one preparation reports slowness once. Entering the
                // preparation stage again clears it.
                request.reportedSlowPreparation = true;
                trace(QStringLiteral("worker.session.slow_preparation session=%1 elapsed=%2")
                          .arg(WorkerTraceText::id(m_session->id))
                          .arg(WorkerTraceText::seconds(elapsed)));
                if (m_c.slowPreparation) m_c.slowPreparation(elapsed);
            }
            if (overdue) stalled = TranscriptionStallStage::preparation;
            break;
        }
        case Stage::provisioning:
            // Provisioning has no limit on its total time, only on the time since the reported
            // share last grew.
            if (now - request.lastGrowthAt >= limits.provisioningStall)
                stalled = TranscriptionStallStage::provisioning;
            break;
        case Stage::verification:
            if (now - request.startedAt >= limits.verifyDeadline)
                stalled = TranscriptionStallStage::preparation;
            break;
        case Stage::firstProgress:
            // The allowance grows with the recording, whose duration is in seconds. With a base of
            // 60 and 10 per audio minute, 120 seconds of audio allow 60 + 10 * 120 / 60 = 80
            // seconds.
            if (now - request.startedAt >=
                limits.firstProgressBase + limits.firstProgressPerAudioMinute * request.audioDuration / 60)
                stalled = TranscriptionStallStage::firstProgress;
            break;
        case Stage::decoding:
            // Either limit is enough: no growth for too long, or too much time in all. The total
            // runs from the start of the request, so it includes the wait for first progress. With
            // a base of 60 and 2 per audio second, 90 seconds of audio allow 240 seconds.
            if (now - request.lastGrowthAt >= limits.decodingStall ||
                now - request.startedAt >= limits.decodingDeadlineBase +
                                               limits.decodingDeadlinePerAudioSecond * request.audioDuration)
                stalled = TranscriptionStallStage::decoding;
            break;
        case Stage::finalization:
            if (now - request.stageStartedAt >= limits.finalizationDeadline)
                stalled = TranscriptionStallStage::finalization;
            break;
        }
    }
    if (!stalled) co_return;
    auto stalling = stall(id, *stalled, sessionID, now);
    co_await stalling;
}

// Ends the whole session, not just the request, since abort terminates the worker. The identifiers
// are checked again so that a stall found for one request cannot strike its successor.
QCoro::Task<> TranscriptionSessionSupervisor::stall(QUuid requestID, TranscriptionStallStage stage,
                                                    QUuid sessionID, double now) {
    if (!isSession(sessionID) || !m_request || m_request->id != requestID) co_return;
    const Request& request = *m_request;
    trace(QStringLiteral("worker.request.stall request=%1 stage=%2 elapsed=%3 cold=%4")
              .arg(WorkerTraceText::id(requestID), whisper::toText(stage))
              .arg(WorkerTraceText::seconds(now - request.startedAt))
              .arg(request.cold ? 1 : 0));
    // A cancelled request fails as cancelled even when a stage limit caught it, while the
    // session's end is still recorded as stalled.
    const bool cancelling = request.cancelDeadline.has_value();
    std::exception_ptr error;
    // Transcriptions fail with one error type, preparations and verifications with another.
    // failureKind recognises only the second, which is enough because it serves preparations.
    if (request.kind == Kind::transcription)
        error = cancelling ? std::make_exception_ptr(TranscriptionSupervisionError::cancelled())
                           : std::make_exception_ptr(TranscriptionSupervisionError::stalled(stage));
    else
        error = cancelling ? std::make_exception_ptr(BatchTranscriptionRuntimeFailure::cancelled())
                           : std::make_exception_ptr(BatchTranscriptionRuntimeFailure::interrupted());
    auto aborting = abort(sessionID, TranscriptionSessionEnd::stalled(stage), error);
    co_await aborting;
}

// Asks the worker to stop but does not complete the request: that is left to the worker's terminal
// event or to a later tick. A repeated cancel returns early, so it cannot push the deadline back.
void TranscriptionSessionSupervisor::cancelRequest(const QUuid& requestID) {
    if (!m_request || m_request->id != requestID || m_request->cancelDeadline || !m_session) return;
    // Set before sending, so a send that throws cannot skip it. At time 100 with a grace of 5, the
    // first tick at or after 105 ends the request.
    m_request->cancelDeadline = m_c.clock.now() + m_c.limits.cancelGrace;
    trace(QStringLiteral("worker.request.cancel request=%1").arg(WorkerTraceText::id(requestID)));
    try {
        m_session->connection.send(BatchSessionCommand{BatchSessionCommand::currentVersion, requestID,
                                                       BatchSessionCommand::Cancel{}});
    } catch (...) {
        // The cancel deadline still ends the request if the worker has gone.
    }
}

// Ends a session by terminating its worker. The request is failed before the wait, so its caller
// does not have to sit through the termination.
QCoro::Task<> TranscriptionSessionSupervisor::abort(QUuid sessionID, TranscriptionSessionEnd reason,
                                                    std::exception_ptr requestError) {
    if (!isSession(sessionID)) co_return;
    QPointer self(this);
    // The first reason recorded wins. It must be in place before complete runs, because
    // failureKind reads it to tell a stall from another interruption.
    if (!m_session->requestedEnd) m_session->requestedEnd = reason;
    m_session->leaving = true;
    if (m_request && requestError) complete(m_request->id, failed(requestError));
    auto stopping = terminate(m_session->connection);
    const TranscriptionWorkerExit exit = co_await stopping;
    if (!self) co_return;
    // Another path may have ended the session during the wait; endSession checks the identifier
    // and then does nothing.
    endSession(sessionID, exit);
}

// Ends the session gently: a command, closed input, then a grace before termination. A request
// still in flight is not completed here but by endSession, as interrupted.
QCoro::Task<> TranscriptionSessionSupervisor::shutdown() {
    if (!m_session) co_return;
    QPointer self(this);
    if (!m_session->requestedEnd) m_session->requestedEnd = TranscriptionSessionEnd::shutdown();
    m_session->leaving = true;
    // Identifier and connection are copied because m_session can be emptied during the wait, for
    // example by outputEnded once the worker closes its output.
    const QUuid id = m_session->id;
    const TranscriptionHelperConnection connection = m_session->connection;
    try {
        connection.send(BatchSessionCommand{BatchSessionCommand::currentVersion, QUuid::createUuid(),
                                            BatchSessionCommand::Shutdown{}});
    } catch (...) {
        // The closed input ends the worker all the same.
    }
    // Outside the try block, so the input is closed whether or not the command could be sent.
    connection.closeInput();
    auto waiting = waitForExit(connection, m_c.limits.shutdownGrace, m_c.clock.sleep);
    const TranscriptionWorkerExit exit = co_await waiting;
    if (!self) co_return;
    endSession(id, exit);
}

QCoro::Task<TranscriptionWorkerExit>
TranscriptionSessionSupervisor::terminate(TranscriptionHelperConnection connection) {
    auto stopping = connection.terminate();
    co_return co_await stopping;
}

// Gives the worker a grace to leave by itself. If the race yields no exit the worker is
// terminated, so the caller receives an exit either way.
QCoro::Task<TranscriptionWorkerExit>
TranscriptionSessionSupervisor::waitForExit(TranscriptionHelperConnection connection, double grace,
                                            std::function<QCoro::Task<>(double)> sleep) {
    auto racing = ExitRace::exitWithin(connection.waitForExit, std::move(sleep), grace);
    const std::optional<TranscriptionWorkerExit> exit = co_await racing;
    if (exit) co_return *exit;
    auto stopping = terminate(connection);
    co_return co_await stopping;
}

} // namespace sorvel::proto
