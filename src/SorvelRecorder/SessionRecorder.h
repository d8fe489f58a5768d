#pragma once

#include "NativeRecorder.h"
#include "RecorderCaptureCoordinating.h"
#include "RecorderPermissionChecking.h"
#include "RecordingFileRegistry.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelStorage/Async/Gate.h"

#include <memory>

namespace sorvel::recorder {

// Starts, pauses, resumes and stops one meeting recording at a time and stores the session's
// state in session.json at every transition, so a recording cut short by a crash can be found
// and rescued. A failure stops what was started, records the session as failed and throws the
// RecorderError. Lives on one thread with an event loop; the operations are serialised by a gate.
class SessionRecorder final : public NativeRecorder {
public:
    using MetadataWriter = std::function<void(const RecordingSessionMetadata&)>;

    // A missing metadataWriter is the registry's writeMetadata.
    SessionRecorder(RecordingFileRegistry registry, std::shared_ptr<RecorderPermissionChecking> permissions,
                    std::shared_ptr<RecorderCaptureCoordinating> captureCoordinator,
                    MetadataWriter metadataWriter, diagnostics::DiagnosticsClient diagnostics,
                    std::function<RecordingSessionID()> makeID, std::function<QDateTime()> now);
    // The application's recorder: the native capture coordinator, the permission service with the
    // same diagnostics, random lower-case UUIDs and the current time. The call's mixed sound goes
    // to systemAudio as it is recorded (on the capture's thread), when one is given.
    SessionRecorder(RecordingFileRegistry registry, diagnostics::DiagnosticsClient diagnostics,
                    std::function<void(const float* samples, int64_t frames, int stride)> systemAudio = {});

    QCoro::Task<RecordingSessionMetadata> start(RecordingAudioSources sources,
                                                std::stop_token stop = {}) override;
    QCoro::Task<RecordingSessionMetadata> pause(std::stop_token stop = {}) override;
    QCoro::Task<RecordingSessionMetadata> resume(std::stop_token stop = {}) override;
    // Never cancelled: a capture that started is always stopped.
    QCoro::Task<RecordingSessionMetadata> stop() override;
    [[nodiscard]] RecordingSessionState currentState() const override { return m_state; }
    // Also true, for good, once a capture stop could not be confirmed.
    [[nodiscard]] bool isCapturingAudio() const { return m_captureStopUnconfirmed || m_state.isActive(); }
    [[nodiscard]] const std::optional<RecordingSessionMetadata>& activeMetadata() const {
        return m_activeMetadata;
    }

    void observeFailures(std::function<void(RecorderError)> handler);
    void observeCaptureEvents(std::function<void(const CaptureEvent&)> handler);

private:
    QCoro::Task<> stopCapture();
    // Never throws: stops capture when asked, records the failure, logs what it cannot do.
    QCoro::Task<> failSession(RecorderError error, RecordingSessionMetadata metadata, bool needsStop,
                              bool stopUnconfirmed);
    QCoro::Task<RecordingSessionMetadata> failed(std::exception_ptr failure,
                                                 RecordingSessionMetadata metadata, bool needsStop,
                                                 bool stopUnconfirmed = false);

    RecordingFileRegistry m_registry;
    std::shared_ptr<RecorderPermissionChecking> m_permissions;
    std::shared_ptr<RecorderCaptureCoordinating> m_captureCoordinator;
    MetadataWriter m_writeMetadata;
    diagnostics::DiagnosticsClient m_diagnostics;
    std::function<RecordingSessionID()> m_makeID;
    std::function<QDateTime()> m_now;
    RecordingSessionState m_state;
    bool m_captureStopUnconfirmed = false;
    async::Gate m_gate;
    std::optional<RecordingSessionMetadata> m_activeMetadata;
};

} // namespace sorvel::recorder
