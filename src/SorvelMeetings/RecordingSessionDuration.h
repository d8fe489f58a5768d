#pragma once

#include "SorvelRecorder/RecordingSessionMetadata.h"

#include <optional>

namespace sorvel::meetings {

// A stopped session's recorded length in whole seconds: stop minus start minus the pauses,
// rounded down, never below 0; nothing while it has not stopped, or when the stored times give
// no finite length.
std::optional<qint64> durationSeconds(const recorder::RecordingSessionMetadata& session);

} // namespace sorvel::meetings
