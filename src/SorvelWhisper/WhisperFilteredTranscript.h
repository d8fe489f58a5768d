/*
 * Carries the outcome of filtering: the transcript that remains, the removed pieces with their
 * reasons, and two counts of removals that get no entry in dropped.
 */
#pragma once

#include "TranscriptionResult.h"
#include "WhisperDroppedSegment.h"

#include <vector>

namespace sorvel::whisper {

struct WhisperFilteredTranscript {
    TranscriptionResult result;
    std::vector<WhisperDroppedSegment> dropped;
    int silentEmptySpans = 0;
    int punctuationOnly = 0;

    [[nodiscard]] bool isEmpty() const { return result.segments.empty(); }

    friend bool operator==(const WhisperFilteredTranscript&, const WhisperFilteredTranscript&) = default;
};

} // namespace sorvel::whisper
