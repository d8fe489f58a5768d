#pragma once

#include "SorvelMeetings/MeetingDiarizationSegment.h"

#include <ostream>

namespace sorvel::meetings {
// A span as a failed expectation shows it.
inline void PrintTo(const MeetingDiarizationSegment& s, std::ostream* out) {
    *out << s.speaker.toStdString() << " [" << s.start << ", " << s.end << "]";
}
} // namespace sorvel::meetings
