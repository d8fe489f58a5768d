#pragma once

#include "MeetingDiarizationSegment.h"

#include <vector>

namespace sorvel::meetings {

// The spans after pruning and how many speakers went in and stayed.
struct MeetingDiarizationPruningOutcome {
    std::vector<MeetingDiarizationSegment> segments;
    int rawSpeakerCount = 0;
    int keptSpeakerCount = 0;

    friend bool operator==(const MeetingDiarizationPruningOutcome&,
                           const MeetingDiarizationPruningOutcome&) = default;
};

// Removes the minor speakers a separation reports (a few seconds of noise, laughter, crosstalk):
// a speaker stays with a fair share of the speech, enough seconds of it, or a modest amount with
// one sustained stretch; the others' spans go to the nearest kept speaker. Pure; any thread.
namespace MeetingDiarizationSegmentPruner {

inline constexpr double minimumSpeechShare = 0.05;
inline constexpr double minimumSpeechSeconds = 90;
// Least speech of a speaker kept for one sustained stretch, and that stretch's least length.
inline constexpr double realSpeakerSeconds = 10;
inline constexpr double realSpeakerLongest = 3;

// When nothing is dropped the input comes back unchanged; otherwise every span keeps its times,
// dropped speakers' spans are relabelled, and one speaker's touching or overlapping spans are
// joined. Spans with times that are not finite or an end before the start count as no speech.
MeetingDiarizationPruningOutcome prune(const std::vector<MeetingDiarizationSegment>& segments,
                                       double minimumShare = minimumSpeechShare,
                                       double minimumSeconds = minimumSpeechSeconds);

} // namespace MeetingDiarizationSegmentPruner
} // namespace sorvel::meetings
