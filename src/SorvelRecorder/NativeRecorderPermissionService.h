#pragma once

#include "RecorderPermissionChecking.h"
#include "RecorderPermissionStatus.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"

#include <functional>

namespace sorvel::recorder {

// Microphone and system-audio access. The sound server asks the user nothing, so access means
// what the server can tell: it answers, a real source exists (microphone), a sink exists (system
// audio). The three platform calls are members so that other functions can stand in for them.
class NativeRecorderPermissionService final : public RecorderPermissionChecking {
public:
    // Whether system audio may be captured without asking: the server answers.
    std::function<bool()> screenCapturePreflight;
    // Asking changes nothing here: the same answer as the preflight.
    std::function<bool()> screenCaptureRequest;
    // Throws when the server cannot be read.
    std::function<QCoro::Task<ShareableCaptureContentSummary>()> shareableContentSummary;
    diagnostics::DiagnosticsClient diagnostics;

    explicit NativeRecorderPermissionService(diagnostics::DiagnosticsClient diagnostics);
    NativeRecorderPermissionService(std::function<bool()> preflight, std::function<bool()> request,
                                    std::function<QCoro::Task<ShareableCaptureContentSummary>()> summary,
                                    diagnostics::DiagnosticsClient diagnostics);

    // authorized when the server offers a source that is not a monitor, else unavailable; never
    // denied, since nothing here refuses.
    [[nodiscard]] static RecorderPermissionStatus microphonePermissionStatus();
    QCoro::Task<RecorderPermissionStatus> requestMicrophonePermission();
    QCoro::Task<> requireMicrophonePermission() override;

    // authorized when the probe finds anything, unavailable otherwise (also when it fails).
    QCoro::Task<RecorderPermissionStatus> screenAndSystemAudioPermissionStatus();
    QCoro::Task<> requireSystemAudioCapturePermission() override;

    // The live probe: (sinks, clients with a sink input, 0).
    static QCoro::Task<ShareableCaptureContentSummary> liveShareableContentSummary();
    static bool liveServerAnswers();

private:
    QCoro::Task<> afterDeniedPreflight();
};

} // namespace sorvel::recorder
