// The application's recorder, built on the native capture coordinator; kept apart so that the
// recorder's logic links without the live capture.
#include "NativeCaptureCoordinator.h"
#include "NativeMacOSRecorder.h"
#include "NativeRecorderPermissionService.h"

namespace sorvel::recorder {

NativeMacOSRecorder::NativeMacOSRecorder(RecordingFileRegistry registry,
                                         diagnostics::DiagnosticsClient diagnostics)
    : NativeMacOSRecorder(std::move(registry), std::make_shared<NativeRecorderPermissionService>(diagnostics),
                          std::make_shared<NativeCaptureCoordinator>(), nullptr, diagnostics,
                          &RecordingSessionID::generate, [] { return QDateTime::currentDateTimeUtc(); }) {}

} // namespace sorvel::recorder
