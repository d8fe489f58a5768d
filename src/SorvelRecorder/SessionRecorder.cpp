/*
 * Drives a recording session through its states, with the coordinator capturing and the metadata
 * writer storing each state. Each operation passes the gate, checks the state, sets a transitional
 * one and edits a copy of the metadata, which is published only after its write succeeded. An
 * exception on the way goes to failed(), which rolls back through failSession() and throws a
 * RecorderError. Once a capture stop has failed, start() refuses further sessions.
 */
#include "SessionRecorder.h"

#include "RecorderCancelled.h"

namespace sorvel::recorder {
namespace {

using Case = RecorderError::Case;
using Name = RecordingSessionState::Name;

// Narrows any exception to a RecorderError: one of that type keeps its case, anything else becomes
// captureFailed.
RecorderError asRecorderError(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const RecorderError& error) {
        return error;
    } catch (...) {
        return Case::captureFailed;
    }
}

void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw RecorderCancelled();
}

// Never negative: 2500 ms apart gives 2.5, while a clock set back by 500 ms gives 0.0 instead of
// shortening the paused total.
double secondsBetween(const QDateTime& from, const QDateTime& to) {
    return std::max(0.0, double(from.msecsTo(to)) / 1000.0);
}

} // namespace

SessionRecorder::SessionRecorder(RecordingFileRegistry registry,
                                 std::shared_ptr<RecorderPermissionChecking> permissions,
                                 std::shared_ptr<RecorderCaptureCoordinating> captureCoordinator,
                                 MetadataWriter metadataWriter, diagnostics::DiagnosticsClient diagnostics,
                                 std::function<RecordingSessionID()> makeID, std::function<QDateTime()> now)
    : m_registry(std::move(registry))
    , m_permissions(std::move(permissions))
    , m_captureCoordinator(std::move(captureCoordinator))
    , m_writeMetadata(std::move(metadataWriter))
    , m_diagnostics(std::move(diagnostics))
    , m_makeID(std::move(makeID))
    , m_now(std::move(now)) {
    // Copies m_registry, not the parameter, which has been moved from by now.
    if (!m_writeMetadata)
        m_writeMetadata = [registry = m_registry](const RecordingSessionMetadata& metadata) {
            registry.writeMetadata(metadata);
        };
}

void SessionRecorder::observeFailures(std::function<void(RecorderError)> handler) {
    m_captureCoordinator->observeFailures(std::move(handler));
}

void SessionRecorder::observeCaptureEvents(std::function<void(const CaptureEvent&)> handler) {
    m_captureCoordinator->observeEvents(std::move(handler));
}

QCoro::Task<RecordingSessionMetadata> SessionRecorder::start(RecordingAudioSources sources,
                                                             std::stop_token stop) {
    auto entering = m_gate.enter();
    // The pass lives until the coroutine ends, so no other operation can change the state after
    // the checks below.
    const async::Gate::Pass pass = co_await entering;
    throwIfCancelled(stop);
    if (m_captureStopUnconfirmed) throw RecorderError(Case::captureStopUnconfirmed);
    if (m_state.isActive()) throw RecorderError(Case::alreadyRecording);
    if (sources.isEmpty()) throw RecorderError(Case::noAudioSourceSelected);

    m_state = Name::preparing;
    RecordingSessionMetadata metadata = RecordingFileRegistry::metadata(m_makeID(), Name::preparing, m_now());
    // Turns true only after the coordinator's start succeeded; tells the rollback whether there is
    // a capture to stop.
    bool captureStarted = false;
    std::exception_ptr failure;
    try {
        const RecordingSessionPaths paths = m_registry.paths(metadata.id);
        m_registry.prepareSessionDirectory(metadata.id);
        // Stored before permissions are asked, so a refusal or crash during the prompt still
        // leaves a session record.
        m_writeMetadata(metadata);
        if (sources.includesMicrophone) {
            auto permission = m_permissions->requireMicrophonePermission();
            co_await permission;
            // The permission call doesn't get the stop token, so a request made while it waited is
            // noticed only now.
            throwIfCancelled(stop);
        }
        if (sources.capturesSystemAudio()) {
            auto permission = m_permissions->requireSystemAudioCapturePermission();
            co_await permission;
            throwIfCancelled(stop);
        }
        auto starting = m_captureCoordinator->start(paths, sources);
        co_await starting;
        captureStarted = true;
        throwIfCancelled(stop);
        metadata.state = Name::recording;
        m_writeMetadata(metadata);
        // Last look at the token. A request found here still rolls back the running capture, and
        // failSession() overwrites the recording state just written.
        throwIfCancelled(stop);
    } catch (...) {
        // co_await isn't allowed inside a catch handler, so the exception is carried out and the
        // rollback awaited below.
        failure = std::current_exception();
    }
    if (failure) {
        auto failing = failed(failure, metadata, captureStarted);
        // Always throws, so the lines after this block run only on success.
        co_await failing;
    }
    m_activeMetadata = metadata;
    m_state = Name::recording;
    co_return metadata;
}

QCoro::Task<RecordingSessionMetadata> SessionRecorder::pause(std::stop_token stop) {
    auto entering = m_gate.enter();
    const async::Gate::Pass pass = co_await entering;
    throwIfCancelled(stop);
    if (m_state != Name::recording || !m_activeMetadata) throw RecorderError(Case::notRecording);
    m_state = Name::stopping;
    // Taken before the coordinator is awaited, so the time it needs to pause counts as paused.
    const QDateTime pausedAt = m_now();
    RecordingSessionMetadata metadata = *m_activeMetadata;
    std::exception_ptr failure;
    try {
        auto pausing = m_captureCoordinator->pause();
        co_await pausing;
        // Unlike the check at the top, which leaves the session as it was, a request found here
        // stops the capture and ends the session as failed.
        throwIfCancelled(stop);
        metadata.state = Name::paused;
        metadata.pauseStartedAt = pausedAt;
        m_writeMetadata(metadata);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto failing = failed(failure, metadata, true);
        co_await failing;
    }
    m_activeMetadata = metadata;
    m_state = Name::paused;
    co_return metadata;
}

QCoro::Task<RecordingSessionMetadata> SessionRecorder::resume(std::stop_token stop) {
    auto entering = m_gate.enter();
    const async::Gate::Pass pass = co_await entering;
    throwIfCancelled(stop);
    if (m_state != Name::paused || !m_activeMetadata) throw RecorderError(Case::notRecording);
    m_state = Name::stopping;
    // Taken before the await too, so the time needed to resume doesn't count as paused.
    const QDateTime resumedAt = m_now();
    RecordingSessionMetadata metadata = *m_activeMetadata;
    std::exception_ptr failure;
    try {
        auto resuming = m_captureCoordinator->resume();
        co_await resuming;
        throwIfCancelled(stop);
        if (metadata.pauseStartedAt) {
            // Pauses add up: 5.0 s so far plus one from 10:00:00 to 10:00:08 makes 13.0 s.
            // Clearing the start keeps stop() from adding the same pause again.
            metadata.accumulatedPausedDuration += secondsBetween(*metadata.pauseStartedAt, resumedAt);
            metadata.pauseStartedAt.reset();
        }
        metadata.state = Name::recording;
        m_writeMetadata(metadata);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto failing = failed(failure, metadata, true);
        co_await failing;
    }
    m_activeMetadata = metadata;
    m_state = Name::recording;
    co_return metadata;
}

QCoro::Task<RecordingSessionMetadata> SessionRecorder::stop() {
    auto entering = m_gate.enter();
    const async::Gate::Pass pass = co_await entering;
    // Kept because m_state is overwritten below, while the end of the method must know whether a
    // pause was still open.
    const RecordingSessionState found = m_state;
    if ((found != Name::recording && found != Name::paused) || !m_activeMetadata)
        throw RecorderError(Case::notRecording);
    m_state = Name::stopping;
    RecordingSessionMetadata metadata = *m_activeMetadata;
    metadata.state = Name::stopping;
    std::exception_ptr failure;
    try {
        m_writeMetadata(metadata);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The capture has to end even when the stopping state can't be written, so needsStop is
        // true.
        auto failing = failed(failure, metadata, true);
        co_await failing;
    }
    try {
        auto stopping = stopCapture();
        co_await stopping;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The stop was already tried: needsStop is false to avoid a second try, stopUnconfirmed is
        // true to block later starts.
        auto failing = failed(failure, metadata, false, true);
        co_await failing;
    }
    const QDateTime stoppedAt = m_now();
    if (found == Name::paused && metadata.pauseStartedAt) {
        metadata.accumulatedPausedDuration += secondsBetween(*metadata.pauseStartedAt, stoppedAt);
        metadata.pauseStartedAt.reset();
    }
    metadata.state = Name::stopped;
    metadata.stoppedAt = stoppedAt;
    try {
        m_writeMetadata(metadata);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Capture has already stopped, so only the failed state is left to record.
        auto failing = failed(failure, metadata, false);
        co_await failing;
    }
    m_activeMetadata = metadata;
    m_state = Name::stopped;
    co_return metadata;
}

QCoro::Task<> SessionRecorder::stopCapture() {
    // The caller's stop request is not passed on: a started capture always gets its stop.
    auto stopping = m_captureCoordinator->stop();
    co_await stopping;
}

// Never yields the metadata its type names: it awaits the rollback, then throws the narrowed error
// into the awaiting operation.
QCoro::Task<RecordingSessionMetadata> SessionRecorder::failed(std::exception_ptr failure,
                                                              RecordingSessionMetadata metadata,
                                                              bool needsStop, bool stopUnconfirmed) {
    const RecorderError error = asRecorderError(failure);
    auto rollback = failSession(error, std::move(metadata), needsStop, stopUnconfirmed);
    co_await rollback;
    throw error;
}

QCoro::Task<> SessionRecorder::failSession(RecorderError error, RecordingSessionMetadata metadata,
                                           bool needsStop, bool stopUnconfirmed) {
    if (needsStop) {
        std::exception_ptr stopFailure;
        try {
            auto stopping = stopCapture();
            co_await stopping;
        } catch (...) {
            stopFailure = std::current_exception();
        }
        // A failing stop is logged, not rethrown, so the caller still gets the original error and
        // the session is still marked as failed.
        if (stopFailure) {
            m_captureStopUnconfirmed = true;
            m_diagnostics.error(QStringLiteral("recording.stop.unconfirmed"),
                                QStringLiteral("Capture stop failed during recording rollback."),
                                {{QStringLiteral("error_kind"), asRecorderError(stopFailure).rawValue()}});
        }
    } else if (stopUnconfirmed) {
        m_captureStopUnconfirmed = true;
    }
    metadata.state = RecordingSessionState::failed(error);
    try {
        m_writeMetadata(metadata);
    } catch (...) {
        m_diagnostics.error(
            QStringLiteral("recording.metadata.failure"),
            QStringLiteral("Failed recording state could not be persisted."),
            {{QStringLiteral("error_kind"), asRecorderError(std::current_exception()).rawValue()}});
    }
    // Set even if the write failed; memory then says failed while session.json may hold an earlier
    // state.
    m_activeMetadata = metadata;
    m_state = RecordingSessionState::failed(error);
}

} // namespace sorvel::recorder
