/*
 * Converts the summary with its three lists between struct and JSON, leaving each action item to
 * its own converters.
 */
#include "MeetingImportSummary.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

void to_json(nlohmann::json& json, const MeetingImportSummary& summary) {
    // A summary without lists still writes "key_points", "action_items" and "decisions" as [].
    json = nlohmann::json{{"summary", summary.summary},
                          {"key_points", MeetingJSONFields::textArray(summary.keyPoints)},
                          {"action_items", summary.actionItems},
                          {"decisions", MeetingJSONFields::textArray(summary.decisions)}};
}

void from_json(const nlohmann::json& json, MeetingImportSummary& summary) {
    MeetingJSONFields::requireObject(json);
    // Only a complete read reaches the caller's summary. MeetingImportResponse::decodeSummary
    // catches a DecodingError from here and then tries "summary" as plain text.
    MeetingImportSummary read;
    read.summary = sorvel::json::field<QString>(json, "summary");
    read.keyPoints = MeetingJSONFields::textsOrEmpty(json, "key_points");
    read.actionItems = MeetingJSONFields::arrayOrEmpty<MeetingImportSummaryActionItem>(json, "action_items");
    read.decisions = MeetingJSONFields::textsOrEmpty(json, "decisions");
    summary = std::move(read);
}

} // namespace sorvel::meetings
