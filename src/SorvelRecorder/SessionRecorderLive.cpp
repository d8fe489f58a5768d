// The application's recorder, built on the native capture coordinator; kept apart so that the
// recorder's logic links without the live capture.
#include "NativeCaptureCoordinator.h"
#include "NativeRecorderPermissionService.h"
#include "SessionRecorder.h"

namespace sorvel::recorder {

namespace {

std::shared_ptr<NativeCaptureCoordinator>
liveCoordinator(std::function<void(const float*, int64_t, int)> systemAudio) {
    auto coordinator = std::make_shared<NativeCaptureCoordinator>();
    if (systemAudio) coordinator->observeSystemAudio(std::move(systemAudio));
    return coordinator;
}

} // namespace

SessionRecorder::SessionRecorder(RecordingFileRegistry registry, diagnostics::DiagnosticsClient diagnostics,
                                 std::function<void(const float*, int64_t, int)> systemAudio)
    : SessionRecorder(std::move(registry), std::make_shared<NativeRecorderPermissionService>(diagnostics),
                      liveCoordinator(std::move(systemAudio)), nullptr, diagnostics,
                      &RecordingSessionID::generate, [] { return QDateTime::currentDateTimeUtc(); }) {}

} // namespace sorvel::recorder
