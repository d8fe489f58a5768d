#pragma once

#include "SorvelMeetings/MeetingRecordingFeature.h"

namespace sorvel::meetings::MeetingRecordingPreview {

// The speech model's readiness the preview reports: ready.
whisper::WhisperRuntimeReadiness readyRuntime();

// A recording feature for previews and view tests: the given recorder, a speech model reported
// ready, and every other client refusing at once (the server refuses the draft, so a stopped run
// ends failed at the draft step). Nothing is logged.
MeetingRecordingFeature feature(MeetingNativeRecorderClient recorder);

} // namespace sorvel::meetings::MeetingRecordingPreview
