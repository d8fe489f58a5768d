// The supervisor's handling of what its worker sends, and how requests complete and sessions end.

#include "SorvelProto/Transcription/TranscriptionSessionSupervisor.h"
#include "SorvelProto/Transcription/WorkerTraceText.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace sorvel::proto {

using whisper::BatchSessionEvent;
using whisper::BatchTranscriptionFailureCode;
using whisper::BatchTranscriptionPhase;
using whisper::BatchTranscriptionTerminal;
using whisper::TranscriptionSupervisionError;

namespace {
// Identifiers of completed requests kept for telling late progress from a stray event.
constexpr std::size_t closedRequestMemory = 64;
} // namespace

// Reads one session's events in order, finishing each before asking for the next. Both an ordinary
// end of the stream and a read that throws leave the loop and go on to outputEnded.
QCoro::Task<> TranscriptionSessionSupervisor::readEvents(std::shared_ptr<TranscriptionHelperEvents> events,
                                                         QUuid sessionID) {
    QPointer self(this);
    bool malformed = false;
    for (;;) {
        std::optional<BatchSessionEvent> event;
        try {
            auto reading = events->next();
            event = co_await reading;
        } catch (...) {
            // The event stays empty after a throw, so the loop ends by the same test as at a
            // normal end of output. Only this flag tells the two apart.
            malformed = true;
        }
        if (!self) co_return;
        if (!event) break;
        auto handling = handle(std::move(*event), sessionID);
        co_await handling;
        // Handling may have waited for a worker to exit, and the supervisor may have been
        // destroyed meanwhile.
        if (!self) co_return;
        if (m_c.eventHandled) m_c.eventHandled();
    }
    auto ending = outputEnded(sessionID, malformed);
    co_await ending;
}

// Accepts an event or treats it as a protocol violation, which ends the session. Events from a
// session that is no longer current are dropped without judgement.
QCoro::Task<> TranscriptionSessionSupervisor::handle(BatchSessionEvent event, QUuid sessionID) {
    if (!isSession(sessionID)) co_return;
    const double now = m_c.clock.now();
    // Set before the event is applied, because a terminal event can complete a preparation whose
    // report measures up to m_lastNow.
    m_lastNow = now;
    bool violation = false;
    if (const auto* terminal = std::get_if<BatchSessionEvent::Terminal>(&event.value)) {
        // The order matters: finish dereferences m_request, so its presence and identifier are
        // tested first. A terminal for a request already closed is a violation, unlike late
        // decoding progress.
        violation =
            !m_request || m_request->id != terminal->requestID || !finish(terminal->terminal, sessionID, now);
    } else if (const auto* phase = std::get_if<BatchSessionEvent::Phase>(&event.value)) {
        if (m_request && m_request->id == phase->requestID) {
            // Decoding progress for a recently closed request is only traced. Any other phase for
            // a request that is not current counts as a violation.
            violation = !handlePhase(phase->phase, now);
        } else if (std::holds_alternative<BatchTranscriptionPhase::Decoding>(phase->phase.value) &&
                   std::find(m_closedRequestIDs.begin(), m_closedRequestIDs.end(), phase->requestID) !=
                       m_closedRequestIDs.end()) {
            trace(QStringLiteral("worker.request.late_progress request=%1")
                      .arg(WorkerTraceText::id(phase->requestID)));
        } else {
            violation = true;
        }
    } else {
        violation = true;
    }
    if (!violation) co_return;
    // A violation can arrive while no request is in flight. The null error then tells abort that
    // there is nothing to fail.
    const std::exception_ptr requestError =
        m_request ? failureOf(m_request->kind, FailureCase::protocolViolation) : std::exception_ptr();
    auto aborting = abort(sessionID, TranscriptionSessionEnd::protocolViolation(), requestError);
    co_await aborting;
}

// Applies a phase to the current request, which the caller has already matched by identifier.
// False means the phase does not belong to this kind of request, and handle then ends the session.
// A verification accepts no phase at all, a transcription only Decoding and Finalizing.
bool TranscriptionSessionSupervisor::handlePhase(const BatchTranscriptionPhase& phase, double now) {
    Request& request = *m_request;
    if (request.kind == Kind::verification) return false;
    if (request.kind == Kind::transcription) {
        if (const auto* decoding = std::get_if<BatchTranscriptionPhase::Decoding>(&phase.value)) {
            handleDecoding(decoding->progress, now);
            return true;
        }
        if (std::holds_alternative<BatchTranscriptionPhase::Finalizing>(phase.value)) {
            request.stage = Stage::finalization;
            request.stageStartedAt = now;
            return true;
        }
        return false;
    }

    // From here on the request is a preparation.
    std::optional<BatchTranscriptionPreparationPhase> reported;
    if (std::holds_alternative<BatchTranscriptionPhase::Launched>(phase.value)) {
        request.stage = Stage::launched;
        reported = BatchTranscriptionPreparationPhase::launched();
    } else if (const auto* provisioning = std::get_if<BatchTranscriptionPhase::Provisioning>(&phase.value)) {
        // A report without a figure counts as -1, below any real share, so it cannot pass for
        // growth once provisioning is under way.
        const double value = provisioning->progress.value_or(-1);
        // Entering the stage counts as growth whatever the figure. After that only a new maximum
        // does: with 0.4 reached, reports of 0.3 and then 0.4 leave the stall clock running, and
        // 0.5 restarts it. The stage must therefore be compared before it is assigned below.
        if (request.stage != Stage::provisioning || value > request.lastProgress) request.lastGrowthAt = now;
        request.lastProgress = std::max(request.lastProgress, value);
        request.stage = Stage::provisioning;
        // From now on the cold limit applies to the preparation that follows.
        request.cold = true;
        request.downloaded = true;
        reported = BatchTranscriptionPreparationPhase::provisioning(provisioning->progress);
    } else if (std::holds_alternative<BatchTranscriptionPhase::RuntimePreparing>(phase.value)) {
        // Only entry into the stage restarts the clock. Repeated RuntimePreparing events leave it
        // alone, so they cannot postpone the deadline.
        if (request.stage != Stage::preparation) {
            request.stage = Stage::preparation;
            request.stageStartedAt = request.preparationStartedAt = now;
            request.reportedSlowPreparation = false;
        }
        reported = BatchTranscriptionPreparationPhase::runtimePreparing();
    } else if (!std::holds_alternative<BatchTranscriptionPhase::RuntimeReady>(phase.value)) {
        // RuntimeReady is accepted without a change of state or a report, since the Prepared
        // terminal is what completes the request. Phases that do not belong to a preparation end
        // here.
        return false;
    }
    if (reported && request.phaseHandler) {
        // Called through a copy, because the handler may lead to the request being completed,
        // which would destroy the stored function while it runs.
        const PhaseHandler handler = request.phaseHandler;
        handler(*reported);
    }
    return true;
}

// Records decoding progress for the stall clock, passes growth on to the caller and traces it in
// steps of ten percent.
void TranscriptionSessionSupervisor::handleDecoding(double progress, double now) {
    Request& request = *m_request;
    // The figure is brought into 0 to 1: -0.2 becomes 0 and 1.7 becomes 1. NaN is caught first,
    // because comparisons with it are false and the clamp could not be relied on, and it counts as
    // 1.
    const double fraction = std::isnan(progress) ? 1.0 : std::max(0.0, std::min(progress, 1.0));
    // The first decoding event counts as growth even at 0. Later an equal or lower figure does not
    // move lastGrowthAt, so a worker that repeats one figure still runs into the decoding stall
    // limit.
    const bool growth = request.stage != Stage::decoding || fraction > request.lastProgress;
    if (growth) {
        request.lastProgress = fraction;
        request.lastGrowthAt = now;
    }
    request.stage = Stage::decoding;
    // Tenths limit the trace to one line for each new step. A fraction of 0.375 falls in bucket 3
    // and is written as 37 percent; the next line waits for 0.4.
    const int bucket = int(std::trunc(fraction * 10));
    const bool advanced = bucket > request.lastLoggedBucket;
    if (advanced) request.lastLoggedBucket = bucket;
    // Copied because the callback below may end the request, after which the reference must not be
    // read.
    const QUuid id = request.id;
    if (growth && request.progress) {
        const Progress callback = request.progress;
        callback(fraction);
    }
    if (advanced)
        trace(QStringLiteral("worker.request.progress request=%1 percent=%2")
                  .arg(WorkerTraceText::id(id))
                  .arg(int(std::trunc(fraction * 100))));
}

// Completes the current request from the worker's terminal event. The caller must have matched the
// request. False means that the terminal does not fit its kind; the request then stays open for
// abort to fail as a protocol violation.
bool TranscriptionSessionSupervisor::finish(const BatchTranscriptionTerminal& terminal, QUuid sessionID,
                                            double now) {
    const Request& request = *m_request;
    const QUuid id = request.id;
    // Taken now, and traced before complete is called, because complete removes the request that
    // the reference points to.
    const qint64 seconds = WorkerTraceText::seconds(now - request.startedAt);
    const auto failureLine = [&](BatchTranscriptionFailureCode code) {
        trace(QStringLiteral("worker.request.terminal request=%1 outcome=failure_%2 elapsed=%3")
                  .arg(WorkerTraceText::id(id), whisper::BatchTranscriptionFailureCodes::rawValue(code))
                  .arg(seconds));
    };

    if (request.kind == Kind::transcription) {
        if (const auto* transcription =
                std::get_if<BatchTranscriptionTerminal::Transcription>(&terminal.value)) {
            trace(QStringLiteral("worker.request.terminal request=%1 outcome=success elapsed=%2")
                      .arg(WorkerTraceText::id(id))
                      .arg(seconds));
            complete(id, Outcome{Outcome::Case::transcription, transcription->result, {}});
            return true;
        }
        if (const auto* failure = std::get_if<BatchTranscriptionTerminal::Failure>(&terminal.value)) {
            const BatchTranscriptionFailureCode code = failure->code;
            // After unsupported audio or a cancellation the session stays in use. Any other
            // failure marks it as leaving, and does so before complete, so whoever resumes on the
            // outcome finds the flags already set.
            if (code != BatchTranscriptionFailureCode::unsupportedAudio &&
                code != BatchTranscriptionFailureCode::cancelled)
                markLeaving(sessionID);
            failureLine(code);
            complete(
                id, failed(std::make_exception_ptr(code == BatchTranscriptionFailureCode::cancelled
                                                       ? TranscriptionSupervisionError::cancelled()
                                                       : TranscriptionSupervisionError::workerFailed(code))));
            return true;
        }
        return false;
    }

    if (const auto* failure = std::get_if<BatchTranscriptionTerminal::Failure>(&terminal.value)) {
        const BatchTranscriptionFailureCode code = failure->code;
        // For a preparation or verification every failure, cancellation included, makes the
        // session leave.
        markLeaving(sessionID);
        failureLine(code);
        complete(id,
                 failed(std::make_exception_ptr(code == BatchTranscriptionFailureCode::cancelled
                                                    ? BatchTranscriptionRuntimeFailure::cancelled()
                                                    : BatchTranscriptionRuntimeFailure::workerFailed(
                                                          code, failure->problem))));
        return true;
    }
    // A transcription result cannot answer a preparation or a verification.
    if (!std::holds_alternative<BatchTranscriptionTerminal::Prepared>(terminal.value)) return false;
    // A verification sets this as well as a preparation. retireSession relies on it to choose a
    // gentle shutdown over termination.
    m_session->prepared = true;
    trace(QStringLiteral("worker.session.%1 session=%2 elapsed=%3")
              .arg(request.kind == Kind::preparation ? QStringLiteral("ready") : QStringLiteral("verified"),
                   WorkerTraceText::id(m_session->id))
              .arg(seconds));
    complete(id, Outcome{Outcome::Case::prepared, {}, {}});
    return true;
}

// Ends the request and wakes its waiter. The identifier check makes a second completion harmless:
// once the request is gone, later calls return without touching the outcome.
void TranscriptionSessionSupervisor::complete(const QUuid& requestID, Outcome outcome) {
    if (!m_request || m_request->id != requestID) return;
    // The request is moved out and its slot emptied before the waiter is signalled, so code
    // resumed by the signal finds no request in flight.
    Request request = std::move(*m_request);
    m_request.reset();
    // The oldest identifier goes first: completing a 65th request drops the first one, and late
    // progress for that one then counts as a violation.
    m_closedRequestIDs.push_back(requestID);
    while (m_closedRequestIDs.size() > closedRequestMemory)
        m_closedRequestIDs.pop_front();
    // The pin is released only if it is still the one this transcription holds; a different pin
    // set since then stays.
    if (request.kind == Kind::transcription && request.pin && request.pin == m_pin) m_pin.reset();
    // The report reads the outcome, so it must be built before the outcome is moved into the
    // waiter.
    if (request.kind == Kind::preparation) m_preparationEnd = endOfPreparation(request, outcome);
    // The outcome must be stored before done is set, because setting it lets the waiter go on to
    // read it.
    request.waiter->outcome = std::move(outcome);
    request.waiter->done.set();
}

// Describes how a preparation ended, judged by the stage the request had reached and by the last
// time a tick or event was seen.
ModelPreparationReport TranscriptionSessionSupervisor::endOfPreparation(const Request& request,
                                                                        const Outcome& outcome) const {
    ModelPreparationReport report;
    switch (outcome.kind) {
    case Outcome::Case::prepared:
        report.outcome = ModelPreparationReport::Outcome::readyOutcome();
        break;
    case Outcome::Case::failure:
        report.outcome = ModelPreparationReport::Outcome::failed(failureKind(outcome.failure));
        break;
    case Outcome::Case::transcription:
        // finish never gives a preparation this outcome; the case keeps the switch complete.
        report.outcome = ModelPreparationReport::Outcome::failed(QStringLiteral("protocol"));
        break;
    }
    // Any stage other than provisioning or preparation is reported as launch.
    report.stage = request.stage == Stage::provisioning  ? ModelPreparationReport::Stage::download
                   : request.stage == Stage::preparation ? ModelPreparationReport::Stage::load
                                                         : ModelPreparationReport::Stage::launch;
    // m_lastNow may lie before the start of the request if no tick or event has come since. The
    // floor turns that negative span into 0.
    report.seconds = std::max<qint64>(0, WorkerTraceText::seconds(m_lastNow - request.startedAt));
    if (request.stage == Stage::preparation)
        report.loadSeconds =
            std::max<qint64>(0, WorkerTraceText::seconds(m_lastNow - request.preparationStartedAt));
    report.cold = request.cold;
    report.downloaded = request.downloaded;
    // The limit reported belongs to the stage reached. For a download it is the permitted time
    // without growth, not a limit on the whole download.
    report.limitSeconds =
        WorkerTraceText::seconds(request.stage == Stage::provisioning ? m_c.limits.provisioningStall
                                 : request.cold                       ? m_c.limits.coldPreparationDeadline
                                                                      : m_c.limits.preparationDeadline);
    return report;
}

// Turns an error into a short name for the preparation report. The error is rethrown because an
// exception pointer can only be inspected by catching it, and it must not be null.
QString TranscriptionSessionSupervisor::failureKind(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const BatchTranscriptionRuntimeFailure& failure) {
        switch (failure.kind()) {
        case BatchTranscriptionRuntimeFailure::Case::workerFailed:
            return snakeCase(whisper::BatchTranscriptionFailureCodes::rawValue(failure.failureCode()));
        case BatchTranscriptionRuntimeFailure::Case::workerUnavailable:
            return QStringLiteral("worker_unavailable");
        case BatchTranscriptionRuntimeFailure::Case::interrupted:
            // A stall and other interruptions share one error, so the session's recorded end tells
            // them apart. The session itself may be gone, as endSession empties it before failing
            // the request.
            return m_session && m_session->requestedEnd &&
                           m_session->requestedEnd->kind == TranscriptionSessionEnd::Case::stalled
                       ? QStringLiteral("stalled")
                       : QStringLiteral("interrupted");
        case BatchTranscriptionRuntimeFailure::Case::protocolViolation:
            return QStringLiteral("protocol");
        case BatchTranscriptionRuntimeFailure::Case::cancelled:
            return QStringLiteral("cancelled");
        // These cases, like exceptions of any other type, take the general name at the end.
        case BatchTranscriptionRuntimeFailure::Case::runtimeBusy:
        case BatchTranscriptionRuntimeFailure::Case::notReady:
        case BatchTranscriptionRuntimeFailure::Case::sessionEnded:
            break;
        }
    } catch (...) {
    }
    return QStringLiteral("interrupted");
}

// Clearing prepared as well makes retireSession terminate the worker instead of shutting it down
// gently.
void TranscriptionSessionSupervisor::markLeaving(const QUuid& sessionID) {
    if (!isSession(sessionID)) return;
    m_session->leaving = true;
    m_session->prepared = false;
}

// Ends the session once its worker's output is over. After malformed output the worker is
// terminated at once; after an ordinary end it first has the shutdown grace to exit by itself.
QCoro::Task<> TranscriptionSessionSupervisor::outputEnded(QUuid sessionID, bool malformed) {
    if (!isSession(sessionID)) co_return;
    QPointer self(this);
    // A reason recorded earlier is kept. An ordinary end records none, so endSession can report
    // the worker's actual exit.
    if (malformed && !m_session->requestedEnd)
        m_session->requestedEnd = TranscriptionSessionEnd::protocolViolation();
    m_session->leaving = true;
    // Failed before the wait, so the caller is not held up while the worker exits.
    if (m_request)
        complete(m_request->id, failed(failureOf(m_request->kind, malformed ? FailureCase::protocolViolation
                                                                            : FailureCase::interrupted)));
    const TranscriptionHelperConnection connection = m_session->connection;
    TranscriptionWorkerExit exit;
    if (malformed) {
        auto stopping = terminate(connection);
        exit = co_await stopping;
    } else {
        auto waiting = waitForExit(connection, m_c.limits.shutdownGrace, m_c.clock.sleep);
        exit = co_await waiting;
    }
    if (!self) co_return;
    endSession(sessionID, exit);
}

// The ending paths meet here, and more than one may arrive for the same session. The first empties
// m_session, and the identifier check turns the others away.
void TranscriptionSessionSupervisor::endSession(const QUuid& sessionID, const TranscriptionWorkerExit& exit) {
    if (!isSession(sessionID)) return;
    // Moved out first, so the callbacks below run with no current session and a nested call for
    // this one returns at once.
    const Session session = std::move(*m_session);
    m_session.reset();
    m_inputCloser.set({});
    session.watchdog->finish();
    if (m_request) complete(m_request->id, failed(failureOf(m_request->kind, FailureCase::interrupted)));
    // A recorded reason outranks the worker's exit, which is named as the end only when nobody
    // asked for one.
    const TranscriptionSessionEnd end = session.requestedEnd.value_or(TranscriptionSessionEnd::exited(exit));
    // Comes before sessionEnded, so that callback runs after the runtime has been released.
    if (m_c.releaseRuntime) m_c.releaseRuntime();
    const double now = m_c.clock.now();
    trace(QStringLiteral("worker.session.end session=%1 reason=%2 exit=%3:%4 elapsed=%5")
              .arg(WorkerTraceText::id(session.id), endName(end), exit.reasonText())
              .arg(exit.status)
              .arg(WorkerTraceText::seconds(now - session.startedAt)));
    if (m_c.sessionEnded) m_c.sessionEnded(end);
}

// Chooses how to end the current session: with the reason already recorded, by gentle shutdown if
// it was prepared, otherwise by termination. The null error makes abort leave a request in flight
// for endSession to fail as interrupted.
QCoro::Task<> TranscriptionSessionSupervisor::retireSession() {
    if (!m_session) co_return;
    const QUuid id = m_session->id;
    if (m_session->requestedEnd) {
        auto aborting = abort(id, *m_session->requestedEnd, nullptr);
        co_await aborting;
    } else if (m_session->prepared) {
        auto stopping = shutdown();
        co_await stopping;
    } else {
        auto aborting = abort(id, TranscriptionSessionEnd::shutdown(), nullptr);
        co_await aborting;
    }
}

} // namespace sorvel::proto
