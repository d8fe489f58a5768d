#pragma once

#include "MeetingTranscriptSegmentImportDTO.h"

namespace sorvel::whisper {
struct TranscriptionResult;
}

namespace sorvel::meetings {

// A whole transcript as timed segments: the form in which speaker separation receives every
// local transcription, and the one the meetings server takes.
struct MeetingTranscriptImportDTO {
    QString text;
    std::vector<MeetingTranscriptSegmentImportDTO> segments;
    // The language as the recognizer reports it.
    std::optional<QString> languageCode;

    MeetingTranscriptImportDTO() = default;
    MeetingTranscriptImportDTO(QString text, std::vector<MeetingTranscriptSegmentImportDTO> segments,
                               std::optional<QString> languageCode = std::nullopt)
        : text(std::move(text))
        , segments(std::move(segments))
        , languageCode(std::move(languageCode)) {}
    // The cleaned text, every segment converted in order (none dropped, also blank ones), the
    // language unchanged; the spans without speech are not carried.
    explicit MeetingTranscriptImportDTO(const whisper::TranscriptionResult& transcriptionResult);

    friend bool operator==(const MeetingTranscriptImportDTO&, const MeetingTranscriptImportDTO&) = default;
};

// {"text", "segments": [...], "language_code"?}; the segments' rules hold for every element.
void to_json(nlohmann::json& json, const MeetingTranscriptImportDTO& transcript);
void from_json(const nlohmann::json& json, MeetingTranscriptImportDTO& transcript);

} // namespace sorvel::meetings
