#pragma once

#include "SorvelWhisper/WhisperRuntimeState.h"

#include <QString>
#include <chrono>
#include <exception>

namespace sorvel::meetings::MeetingRecordingDiagnostics {

// Whole milliseconds from the instant to now on the steady clock, negative as 0.
QString logElapsedMilliseconds(std::chrono::steady_clock::time_point since);
// The family of an error as thrown: "api", "recorder", "whisper", "diarization",
// "meeting_recording", else "unexpected".
QString recordingErrorKind(std::exception_ptr error);
// A stable snake_case code of the error's case; only an HTTP status carries a value through.
// A meeting recording error names its own case, not the error it wraps.
QString recordingErrorCode(std::exception_ptr error);
// The word of the runtime state's case.
QString runtimeStateName(const whisper::WhisperRuntimeState& state);

} // namespace sorvel::meetings::MeetingRecordingDiagnostics
