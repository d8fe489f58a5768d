/*
 * Answers whether the microphone and the system's sound can be recorded by looking at what the
 * PulseAudio server offers, and turns that into a status or a thrown RecorderError. The status
 * calls fold a failed query into unavailable, while the require calls return normally or throw.
 * For system audio a preflight decides the path: when it passes, the content probe must still find
 * something; when it fails, afterDeniedPreflight probes by itself and then turns to the request.
 * The device and client queries of the coroutines go through async::offThread, whereas preflight
 * and request run directly on the calling thread.
 */
#include "NativeRecorderPermissionService.h"

#include "Platform/Audio/PulseContext.h"
#include "PulseClientSnapshot.h"
#include "RecorderError.h"
#include "SorvelStorage/Async/OffThread.h"

namespace sorvel::recorder {
namespace {

using Case = RecorderError::Case;
// Shared by the warnings and errors of the screen check, so entries under this name are told apart
// by level, error_kind and error_code.
const QString kFailed = QStringLiteral("permission.screen.failed");

// One nonzero count is enough: a single sink with nobody playing gives 1, 0, 0 and passes, while
// 0, 0, 0 fails.
bool anything(const ShareableCaptureContentSummary& summary) {
    return summary.displayCount > 0 || summary.applicationCount > 0 || summary.windowCount > 0;
}

// The clients are counted from a set, so two sinks and one client playing through three streams
// give 2, 1, 0. Exceptions from the server pass through; the callers decide what they mean.
ShareableCaptureContentSummary probeNow() {
    const std::shared_ptr<platform::PulseContext> pulse = platform::PulseContext::shared();
    const PulseClientSnapshot snapshot = PulseClientSnapshot::take(*pulse);
    return {int(pulse->devices(platform::PulseDevice::Kind::sink).size()),
            int(snapshot.clientsWithSinkInput.size()), 0};
}

// An exception and a missing default microphone both come out as unavailable, so callers cannot
// tell a silent server from a machine without a source.
RecorderPermissionStatus microphoneNow() {
    try {
        return platform::PulseContext::shared()->defaultMicrophone() ? RecorderPermissionStatus::authorized
                                                                     : RecorderPermissionStatus::unavailable;
    } catch (const std::exception&) {
        return RecorderPermissionStatus::unavailable;
    }
}

} // namespace

// Preflight and request are the same function here, so after a denied preflight the request can
// succeed only if the server became ready in the meantime.
NativeRecorderPermissionService::NativeRecorderPermissionService(diagnostics::DiagnosticsClient diagnostics)
    : NativeRecorderPermissionService(&liveServerAnswers, &liveServerAnswers, &liveShareableContentSummary,
                                      std::move(diagnostics)) {}

// The three functions are called without a check for a target, so an empty one throws
// std::bad_function_call when it is first used.
NativeRecorderPermissionService::NativeRecorderPermissionService(
    std::function<bool()> preflight, std::function<bool()> request,
    std::function<QCoro::Task<ShareableCaptureContentSummary>()> summary,
    diagnostics::DiagnosticsClient diagnostics)
    : screenCapturePreflight(std::move(preflight))
    , screenCaptureRequest(std::move(request))
    , shareableContentSummary(std::move(summary))
    , diagnostics(std::move(diagnostics)) {}

bool NativeRecorderPermissionService::liveServerAnswers() {
    try {
        return platform::PulseContext::shared()->isReady();
    } catch (const std::exception&) {
        return false;
    }
}

QCoro::Task<ShareableCaptureContentSummary> NativeRecorderPermissionService::liveShareableContentSummary() {
    auto probing = async::offThread(&probeNow);
    const ShareableCaptureContentSummary summary = co_await probing;
    co_return summary;
}

RecorderPermissionStatus NativeRecorderPermissionService::microphonePermissionStatus() {
    return microphoneNow();
}

// Makes the same check as microphonePermissionStatus, but off the calling thread.
QCoro::Task<RecorderPermissionStatus> NativeRecorderPermissionService::requestMicrophonePermission() {
    auto asking = async::offThread(&microphoneNow);
    const RecorderPermissionStatus status = co_await asking;
    co_return status;
}

QCoro::Task<> NativeRecorderPermissionService::requireMicrophonePermission() {
    auto request = requestMicrophonePermission();
    const RecorderPermissionStatus status = co_await request;
    // Unavailable is thrown as microphonePermissionDenied too, although no status here ever says
    // denied.
    if (status != RecorderPermissionStatus::authorized) throw RecorderError(Case::microphonePermissionDenied);
}

QCoro::Task<RecorderPermissionStatus>
NativeRecorderPermissionService::screenAndSystemAudioPermissionStatus() {
    try {
        // The call that creates the task stands inside the try as well, so a function that throws
        // before returning a task is also reported as unavailable.
        auto probe = shareableContentSummary();
        const ShareableCaptureContentSummary summary = co_await probe;
        co_return anything(summary) ? RecorderPermissionStatus::authorized
                                    : RecorderPermissionStatus::unavailable;
    } catch (const std::exception&) {
        // A server that does not answer has refused nothing.
        co_return RecorderPermissionStatus::unavailable;
    }
}

QCoro::Task<> NativeRecorderPermissionService::requireSystemAudioCapturePermission() {
    const bool preflight = screenCapturePreflight();
    diagnostics.info(
        QStringLiteral("permission.screen.preflight"),
        QStringLiteral("Screen capture permission preflight completed."),
        {{QStringLiteral("status"), preflight ? QStringLiteral("authorized") : QStringLiteral("denied")}});
    // A normal return from afterDeniedPreflight means its probe found content, so nothing is
    // probed again; refusals leave through this await as exceptions.
    if (!preflight) {
        auto denied = afterDeniedPreflight();
        co_await denied;
        co_return;
    }
    // After the try exactly one of the two is set: a RecorderError is kept with its own case for
    // the common report at the end, while other standard exceptions are logged and replaced by
    // captureFailed at once.
    std::optional<ShareableCaptureContentSummary> summary;
    std::optional<RecorderError> failure;
    try {
        auto probe = shareableContentSummary();
        summary = co_await probe;
    } catch (const RecorderError& error) {
        failure = error;
    } catch (const std::exception&) {
        diagnostics.error(kFailed, QStringLiteral("Screen capture permission check failed."),
                          {{QStringLiteral("error_kind"), QStringLiteral("capture")},
                           {QStringLiteral("error_code"), QStringLiteral("capture_failed")}});
        throw RecorderError(Case::captureFailed);
    }
    // The failure is tested first because summary is empty when the probe threw, and reading an
    // empty optional is undefined. A probe that finds nothing leaves two entries: this warning,
    // then the error below.
    if (!failure && !anything(*summary)) {
        diagnostics.warning(kFailed,
                            QStringLiteral("Screen capture permission check found no shareable content."),
                            {{QStringLiteral("error_kind"), QStringLiteral("capture")},
                             {QStringLiteral("error_code"), QStringLiteral("no_shareable_content")}});
        failure = RecorderError(Case::noShareableContent);
    }
    if (failure) {
        diagnostics.error(kFailed, QStringLiteral("Screen capture permission check failed."),
                          {{QStringLiteral("error_kind"), QStringLiteral("recorder")},
                           {QStringLiteral("error_code"), failure->rawValue()}});
        throw *failure;
    }
}

// Returns only when the probe finds content despite the denied preflight; the other ways out
// throw. An empty or failed probe leads on to the request.
QCoro::Task<> NativeRecorderPermissionService::afterDeniedPreflight() {
    try {
        auto probe = shareableContentSummary();
        const ShareableCaptureContentSummary summary = co_await probe;
        if (anything(summary)) {
            diagnostics.info(
                QStringLiteral("permission.screen.preflight_bypassed"),
                QStringLiteral("ScreenCaptureKit content is available despite denied preflight."),
                {{QStringLiteral("status"), QStringLiteral("authorized")}});
            co_return;
        }
        diagnostics.warning(kFailed,
                            QStringLiteral("Screen capture permission check found no shareable content."),
                            {{QStringLiteral("error_kind"), QStringLiteral("capture")},
                             {QStringLiteral("error_code"), QStringLiteral("no_shareable_content")}});
    } catch (const std::exception&) {
        // Only leads to the request.
    }
    // The request stands outside the try, so an exception from it reaches the caller instead of
    // being dropped by the handler above.
    diagnostics.info(QStringLiteral("permission.screen.requested"),
                     QStringLiteral("Screen capture permission request started."));
    // A granted request still ends in an exception, so the caller never goes on to capture in this
    // attempt.
    if (screenCaptureRequest()) {
        diagnostics.info(
            QStringLiteral("permission.screen.restart_required"),
            QStringLiteral("Screen capture permission granted and restart is required."),
            {{QStringLiteral("status"), QStringLiteral("restart_required")},
             {QStringLiteral("error_code"), QStringLiteral("systemAudioPermissionRestartRequired")}});
        throw RecorderError(Case::systemAudioPermissionRestartRequired);
    }
    diagnostics.warning(QStringLiteral("permission.screen.denied"),
                        QStringLiteral("Screen capture permission request denied."),
                        {{QStringLiteral("status"), QStringLiteral("denied")},
                         {QStringLiteral("error_kind"), QStringLiteral("permission")},
                         {QStringLiteral("error_code"), QStringLiteral("systemAudioPermissionDenied")}});
    throw RecorderError(Case::systemAudioPermissionDenied);
}

} // namespace sorvel::recorder
