#pragma once

namespace sorvel::meetings {

// How one build attributed its transcript; never stored.
struct MeetingDiarizationMappingStats {
    // Pieces decided by time overlap with the spans.
    int byOverlap = 0;
    // Pieces that took the speaker of their neighbouring pieces.
    int byContext = 0;
    // Pieces that took the speaker of the nearest span.
    int byNearestSegment = 0;
    // Pieces still without a speaker after those three steps.
    int unresolved = 0;
    // Short speaker runs folded into the surrounding speaker.
    int smoothedFlickers = 0;
    // Speakers with too little text, folded into neighbouring speakers.
    int prunedSpeakers = 0;
    // Speaker turns in the result.
    int turns = 0;

    friend bool operator==(const MeetingDiarizationMappingStats&,
                           const MeetingDiarizationMappingStats&) = default;
};

} // namespace sorvel::meetings
