/*
 * Decodes the answer to a transcript import, whose summary may be an object or a bare text, and
 * writes it back with the summary as an object.
 */
#include "MeetingImportResponse.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

MeetingImportSummary MeetingImportResponse::decodeSummary(const nlohmann::json& answer) {
    try {
        if (auto summary = sorvel::json::optionalField<MeetingImportSummary>(answer, "summary"))
            return *summary;
    } catch (const DecodingError&) {
    }
    // Reached when "summary" is missing, null or not readable as an object; a malformed object
    // fails this second try too and ends as the empty summary.
    std::optional<QString> text;
    try {
        text = sorvel::json::optionalField<QString>(answer, "summary");
    } catch (const DecodingError&) {
        return {};
    }
    // Trimming serves the test only: "  Done " is kept with its spaces, while "   " gives the
    // empty summary.
    if (!text || text->trimmed().isEmpty()) return {};
    // These reads stand outside the try blocks, so a malformed list here throws to the caller.
    return {*text, MeetingJSONFields::textsOrEmpty(answer, "key_points"),
            MeetingJSONFields::arrayOrEmpty<MeetingImportSummaryActionItem>(answer, "action_items"),
            MeetingJSONFields::textsOrEmpty(answer, "decisions")};
}

void to_json(nlohmann::json& json, const MeetingImportResponse& response) {
    json = nlohmann::json{{"import", response.importJob}, {"summary", response.summary}};
    sorvel::json::putOptional(json, "transcript_saved", response.transcriptSaved);
}

void from_json(const nlohmann::json& json, MeetingImportResponse& response) {
    MeetingImportResponse read;
    // Goes first because it rejects an answer that is not an object, a check decodeSummary does
    // not make itself.
    read.importJob = MeetingImportJob::fromAnswer(json);
    read.summary = MeetingImportResponse::decodeSummary(json);
    read.transcriptSaved = sorvel::json::optionalField<bool>(json, "transcript_saved");
    response = std::move(read);
}

} // namespace sorvel::meetings
