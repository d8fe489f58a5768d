#pragma once

#include "MeetingDiarizationMappingStats.h"
#include "MeetingDiarizationSegment.h"
#include "MeetingDiarizedTranscriptImport.h"

#include <QString>
#include <optional>
#include <vector>

// The builder's own vocabulary, shared by its mapping and its turn stage.
namespace sorvel::meetings::MeetingDiarizationTranscriptBuilder {

// The unit of attribution: one recognised word or one whole transcript segment, in transcript
// order (never re-sorted by time).
struct Piece {
    double start = 0;
    double end = 0;
    // As in the transcript, not cleaned.
    QString text;
    bool isWholeSegment = false;
    // The raw label from the spans, once a step assigned one.
    std::optional<QString> speaker;
    // The call's track its segment was decoded from, which says whose it is.
    std::optional<QString> track;
    // The first word of a segment spelled by its words: whether another word follows it there.
    std::optional<bool> opensSegment;
    // The transcript segment it comes from, counted among those with text.
    std::size_t segment = 0;
};

// A maximal run of consecutive pieces with one speaker value (no speaker forms runs too).
struct SpeakerRun {
    std::optional<QString> speaker;
    qsizetype lowerBound = 0;
    // Inclusive.
    qsizetype upperBound = 0;
};

std::vector<SpeakerRun> speakerRuns(const std::vector<Piece>& pieces);

// The turn stage: display labels, turns, import segments, speaker list and transcript text. The
// speaker spans (usable ones, sorted by start) tell where the recording is silent.
MeetingDiarizedTranscriptImport makeTranscript(const std::vector<Piece>& pieces,
                                               const std::vector<MeetingDiarizationSegment>& spans,
                                               const std::optional<QString>& ownerSpeaker,
                                               MeetingDiarizationMappingStats stats);

// "M:SS" of a start in whole seconds, minutes not wrapped at an hour; 0:00 for a start below
// zero or not a number.
QString timeLabel(double start);

} // namespace sorvel::meetings::MeetingDiarizationTranscriptBuilder
