#include "RecordingSessionDuration.h"

#include <cmath>
#include <limits>

namespace sorvel::meetings {

std::optional<qint64> durationSeconds(const recorder::RecordingSessionMetadata& session) {
    if (!session.stoppedAt) return std::nullopt;
    const double seconds = std::floor(double(session.startedAt.msecsTo(*session.stoppedAt)) / 1000.0 -
                                      session.accumulatedPausedDuration);
    if (!std::isfinite(seconds)) return std::nullopt;
    if (seconds <= 0) return 0;
    // 2^63 as a double; anything from there up is out of range.
    if (seconds >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    return qint64(seconds);
}

} // namespace sorvel::meetings
