#pragma once

#include "SorvelMeetings/MeetingDiarizationTranscriptBuilder.h"

#include <QStringList>
#include <ostream>

namespace sorvel::test {

using meetings::MeetingDiarizationMappingStats;
using meetings::MeetingDiarizationSegment;
using meetings::MeetingDiarizedTranscriptImport;
using meetings::MeetingTranscriptImportDTO;
using meetings::MeetingTranscriptSegmentImportDTO;
using meetings::MeetingTranscriptWordImportDTO;
using Span = meetings::MeetingDiarizationSegment;
namespace Builder = meetings::MeetingDiarizationTranscriptBuilder;

// The display labels the builder gives.
namespace labels {
inline const QString you = QStringLiteral("Вы");
inline const QString one = QStringLiteral("Собеседник 1");
inline const QString two = QStringLiteral("Собеседник 2");
inline const QString three = QStringLiteral("Собеседник 3");
inline const QString nobody = QStringLiteral("Не определён");
} // namespace labels

// A segment without words: it is attributed as one piece.
inline MeetingTranscriptSegmentImportDTO whole(double start, double end, const QString& text) {
    return {start, end, text};
}

// A segment spelled by its words (texts as the recognizer gives them, with leading spaces).
inline MeetingTranscriptSegmentImportDTO spoken(std::vector<MeetingTranscriptWordImportDTO> words) {
    QString text;
    for (const auto& word : words)
        text += word.text;
    return {words.front().start, words.back().end, text.trimmed(), std::nullopt, std::move(words)};
}

// Words " <text>" of the given length one after another from `start`.
inline std::vector<MeetingTranscriptWordImportDTO> words(const QStringList& texts, double start,
                                                         double length) {
    std::vector<MeetingTranscriptWordImportDTO> out;
    for (const auto& text : texts) {
        out.push_back({QLatin1Char(' ') + text, start, start + length});
        start += length;
    }
    return out;
}

inline MeetingTranscriptImportDTO transcriptOf(std::vector<MeetingTranscriptSegmentImportDTO> segments) {
    return {QStringLiteral("исходный текст"), std::move(segments)};
}

// The turns as "<label>: <text>".
inline QStringList turnsOf(const MeetingDiarizedTranscriptImport& result) {
    QStringList turns;
    for (const auto& segment : result.segments)
        turns << segment.speakerID.value_or(QStringLiteral("<none>")) + QStringLiteral(": ") + segment.text;
    return turns;
}

inline MeetingDiarizationMappingStats stats(int byOverlap, int byContext, int byNearestSegment,
                                            int unresolved, int smoothedFlickers, int prunedSpeakers,
                                            int turns) {
    return {byOverlap, byContext, byNearestSegment, unresolved, smoothedFlickers, prunedSpeakers, turns};
}

} // namespace sorvel::test

namespace sorvel::meetings {

inline std::ostream& operator<<(std::ostream& out, const MeetingDiarizationMappingStats& s) {
    return out << "{overlap " << s.byOverlap << ", context " << s.byContext << ", nearest "
               << s.byNearestSegment << ", unresolved " << s.unresolved << ", flickers " << s.smoothedFlickers
               << ", pruned " << s.prunedSpeakers << ", turns " << s.turns << "}";
}

} // namespace sorvel::meetings
