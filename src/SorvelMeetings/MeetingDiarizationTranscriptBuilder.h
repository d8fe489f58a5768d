#pragma once

#include "MeetingDiarizationSegment.h"
#include "MeetingDiarizedTranscriptImport.h"
#include "MeetingTranscriptImportDTO.h"

#include <optional>
#include <vector>

// Decides who said each word of a transcript from the speaker spans of its recording, then
// writes the speaker turns. Pure functions: no files, no state, no locks; any thread.
namespace sorvel::meetings::MeetingDiarizationTranscriptBuilder {

// Words (or whole segments, when their words do not spell the segment's text) take the speaker
// of the spans they overlap, else of their neighbours, else of the nearest span within 2 s;
// short flickers are smoothed and speakers with almost no words folded into their neighbours.
// The owner's raw label is named "Вы", the others "Собеседник 1", "Собеседник 2", … in order of
// appearance. A transcript without text comes back as it is; one with text but no usable span
// throws MeetingDiarizationError::emptySegments.
MeetingDiarizedTranscriptImport build(const MeetingTranscriptImportDTO& transcript,
                                      const std::vector<MeetingDiarizationSegment>& speakerSegments,
                                      const std::optional<QString>& ownerSpeaker);

} // namespace sorvel::meetings::MeetingDiarizationTranscriptBuilder
