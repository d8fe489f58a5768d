/*
 * Converts one action item between struct and JSON, with "text" as the one required key.
 */
#include "MeetingImportSummaryActionItem.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

void to_json(nlohmann::json& json, const MeetingImportSummaryActionItem& item) {
    json = nlohmann::json{{"text", item.text}};
    sorvel::json::putOptional(json, "assignee", item.assignee);
    sorvel::json::putOptional(json, "due", item.due);
    sorvel::json::putOptional(json, "candidate_id", item.candidateID);
}

void from_json(const nlohmann::json& json, MeetingImportSummaryActionItem& item) {
    MeetingJSONFields::requireObject(json);
    // The arguments follow the constructor's order: text, assignee, due, candidateID. The last
    // three share a type, so a mix-up would compile. The item is assigned only after all four
    // reads succeed.
    item = MeetingImportSummaryActionItem(sorvel::json::field<QString>(json, "text"),
                                          sorvel::json::optionalField<QString>(json, "assignee"),
                                          sorvel::json::optionalField<QString>(json, "due"),
                                          sorvel::json::optionalField<QString>(json, "candidate_id"));
}

} // namespace sorvel::meetings
