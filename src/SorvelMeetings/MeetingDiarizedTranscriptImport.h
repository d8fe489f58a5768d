#pragma once

#include "MeetingDiarizationMappingStats.h"
#include "MeetingSpeakerImportDTO.h"
#include "MeetingTranscriptSegmentImportDTO.h"

#include <vector>

namespace sorvel::meetings {

// A transcript whose turns belong to speakers.
struct MeetingDiarizedTranscriptImport {
    // The turn blocks ("<label> · M:SS", the text, a blank line between blocks), or the caller's
    // text unchanged when no segment had text.
    QString transcript;
    // One per speaker turn, in turn order, with the display label as speaker id and no words.
    std::vector<MeetingTranscriptSegmentImportDTO> segments;
    // Absent when no segment had text; otherwise in order of first appearance, the unresolved
    // speaker last.
    std::optional<std::vector<MeetingSpeakerImportDTO>> speakers;
    MeetingDiarizationMappingStats stats;

    friend bool operator==(const MeetingDiarizedTranscriptImport&,
                           const MeetingDiarizedTranscriptImport&) = default;
};

} // namespace sorvel::meetings
