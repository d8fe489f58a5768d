/*
 * Turns a recognition result into a transcript and maps it to and from JSON, leaving the rules for
 * each segment to the segment type's own constructor and converters.
 */
#include "MeetingTranscriptImportDTO.h"

#include "MeetingJSONFields.h"
#include "SorvelWhisper/TranscriptionResult.h"
#include "SorvelWhisper/WhisperTranscriptSanitizer.h"

namespace sorvel::meetings {

MeetingTranscriptImportDTO::MeetingTranscriptImportDTO(
    const whisper::TranscriptionResult& transcriptionResult)
    : text(whisper::WhisperTranscriptSanitizer::sanitize(transcriptionResult.text))
    , languageCode(transcriptionResult.languageCode) {
    segments.reserve(transcriptionResult.segments.size());
    for (const auto& segment : transcriptionResult.segments)
        segments.emplace_back(segment);
}

void to_json(nlohmann::json& json, const MeetingTranscriptImportDTO& transcript) {
    // Each inner pair starts with a string, so the library builds an object here, not an array.
    json = nlohmann::json{{"text", transcript.text}, {"segments", transcript.segments}};
    sorvel::json::putOptional(json, "language_code", transcript.languageCode);
}

void from_json(const nlohmann::json& json, MeetingTranscriptImportDTO& transcript) {
    MeetingJSONFields::requireObject(json);
    // The target is assigned only after every field has been read, so a read that throws leaves it
    // as it was.
    transcript = MeetingTranscriptImportDTO(
        sorvel::json::field<QString>(json, "text"),
        MeetingJSONFields::requiredArray<MeetingTranscriptSegmentImportDTO>(json, "segments"),
        sorvel::json::optionalField<QString>(json, "language_code"));
}

} // namespace sorvel::meetings
