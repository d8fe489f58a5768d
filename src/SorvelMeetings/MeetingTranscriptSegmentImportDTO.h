#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace sorvel::whisper {
struct TranscriptionSegment;
struct TranscriptionWord;
} // namespace sorvel::whisper

namespace sorvel::meetings {

// One recognised word with its timing, as the recognizer produced it. It has no JSON form.
struct MeetingTranscriptWordImportDTO {
    QString text;
    double start = 0;
    double end = 0;

    MeetingTranscriptWordImportDTO() = default;
    MeetingTranscriptWordImportDTO(QString text, double start, double end)
        : text(std::move(text))
        , start(start)
        , end(end) {}
    // The word's text unchanged (leading spaces included) and its times.
    explicit MeetingTranscriptWordImportDTO(const whisper::TranscriptionWord& word);

    friend bool operator==(const MeetingTranscriptWordImportDTO&,
                           const MeetingTranscriptWordImportDTO&) = default;
};

// One timed stretch of speech, in seconds from the start of the recording.
struct MeetingTranscriptSegmentImportDTO {
    double start = 0;
    double end = 0;
    QString text;
    // The id of the MeetingSpeakerImportDTO that speaks it.
    std::optional<QString> speakerID;
    // In memory only: never written or read as JSON, but part of equality.
    std::vector<MeetingTranscriptWordImportDTO> words;
    // In memory only, as the words: the call's track it was decoded from ("microphone": the
    // user's own voice; "system": the other side's); none: the recording's mix.
    std::optional<QString> track;

    MeetingTranscriptSegmentImportDTO() = default;
    MeetingTranscriptSegmentImportDTO(double start, double end, QString text,
                                      std::optional<QString> speakerID = std::nullopt,
                                      std::vector<MeetingTranscriptWordImportDTO> words = {})
        : start(start)
        , end(end)
        , text(std::move(text))
        , speakerID(std::move(speakerID))
        , words(std::move(words)) {}
    // The segment's times bit for bit, its text cleaned, no speaker, every word and its track as they are.
    explicit MeetingTranscriptSegmentImportDTO(const whisper::TranscriptionSegment& segment);

    friend bool operator==(const MeetingTranscriptSegmentImportDTO&,
                           const MeetingTranscriptSegmentImportDTO&) = default;
};

// {"start", "end", "text", "speaker_id"?}; words are not written and read back empty. Writing a
// time that is not finite throws EncodingError; reading a missing or mistyped field throws
// DecodingError.
void to_json(nlohmann::json& json, const MeetingTranscriptSegmentImportDTO& segment);
void from_json(const nlohmann::json& json, MeetingTranscriptSegmentImportDTO& segment);

} // namespace sorvel::meetings
