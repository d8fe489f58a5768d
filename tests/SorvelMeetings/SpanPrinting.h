#pragma once

#include "SorvelMeetings/MeetingDiarizationSegment.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <vector>

namespace sorvel::meetings {
// A span as a failed expectation shows it.
inline void PrintTo(const MeetingDiarizationSegment& s, std::ostream* out) {
    *out << s.speaker.toStdString() << " [" << s.start << ", " << s.end << "]";
}

// The label that holds most of [start, end) among the spans; empty when none holds any of it.
inline QString holder(const std::vector<MeetingDiarizationSegment>& spans, double start, double end) {
    std::map<QString, double> held;
    for (const MeetingDiarizationSegment& span : spans)
        held[span.speaker] += std::max(0.0, std::min(end, span.end) - std::max(start, span.start));
    QString best;
    double most = 0;
    for (const auto& [label, seconds] : held)
        if (seconds > most) {
            best = label;
            most = seconds;
        }
    return best;
}
} // namespace sorvel::meetings
