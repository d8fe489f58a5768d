/*
 * Converts recognised segments and their words to the import form, and segments to and from JSON.
 * Words and track survive the first conversion but not the second, so a segment that has them
 * doesn't compare equal after a JSON round trip.
 */
#include "MeetingTranscriptSegmentImportDTO.h"

#include "MeetingJSONFields.h"
#include "SorvelWhisper/TranscriptionResult.h"
#include "SorvelWhisper/WhisperTranscriptSanitizer.h"

namespace sorvel::meetings {

MeetingTranscriptWordImportDTO::MeetingTranscriptWordImportDTO(const whisper::TranscriptionWord& word)
    : text(word.text)
    , start(word.startTime)
    , end(word.endTime) {}

// Only the segment's text is sanitized; the words keep the recognizer's raw text, so joining them
// need not give the segment's text.
MeetingTranscriptSegmentImportDTO::MeetingTranscriptSegmentImportDTO(
    const whisper::TranscriptionSegment& segment)
    : start(segment.startTime)
    , end(segment.endTime)
    , text(whisper::WhisperTranscriptSanitizer::sanitize(segment.text))
    , track(segment.track) {
    words.reserve(segment.words.size());
    for (const auto& word : segment.words)
        words.emplace_back(word);
}

void to_json(nlohmann::json& json, const MeetingTranscriptSegmentImportDTO& segment) {
    // JSON has no NaN or infinity and the library would write null, so such a time is stopped
    // here.
    json = nlohmann::json{{"start", MeetingJSONFields::finiteTime(segment.start, "start")},
                          {"end", MeetingJSONFields::finiteTime(segment.end, "end")},
                          {"text", segment.text}};
    sorvel::json::putOptional(json, "speaker_id", segment.speakerID);
}

void from_json(const nlohmann::json& json, MeetingTranscriptSegmentImportDTO& segment) {
    MeetingJSONFields::requireObject(json);
    // Replaces the whole segment: words and track that the target held are cleared.
    segment = MeetingTranscriptSegmentImportDTO(
        sorvel::json::field<double>(json, "start"), sorvel::json::field<double>(json, "end"),
        sorvel::json::field<QString>(json, "text"), sorvel::json::optionalField<QString>(json, "speaker_id"));
}

} // namespace sorvel::meetings
