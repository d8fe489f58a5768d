/*
 * Converts the finalize request to and from JSON, keeping the two graph flags mandatory in both
 * directions.
 */
#include "MeetingFinalizeRequest.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

void to_json(nlohmann::json& json, const MeetingFinalizeRequest& request) {
    json = nlohmann::json{{"auto_graph", request.autoGraph}, {"auto_select_graph", request.autoSelectGraph}};
    sorvel::json::putOptional(json, "title", request.title);
    sorvel::json::putOptional(json, "graph_id", request.graphID);
    sorvel::json::putOptional(json, "graph_selection_mode", request.graphSelectionMode);
    // A present but empty list is written as an empty array, which differs from leaving the key
    // out.
    if (request.speakers) json["speakers"] = *request.speakers;
}

void from_json(const nlohmann::json& json, MeetingFinalizeRequest& request) {
    MeetingJSONFields::requireObject(json);
    // The values are matched to the fields by position, so their order must follow the struct's
    // declaration; swapping the two flags would still compile.
    request = {sorvel::json::optionalField<QString>(json, "title"),
               sorvel::json::optionalField<QString>(json, "graph_id"),
               sorvel::json::optionalField<QString>(json, "graph_selection_mode"),
               sorvel::json::field<bool>(json, "auto_graph"),
               sorvel::json::field<bool>(json, "auto_select_graph"),
               MeetingJSONFields::optionalArray<MeetingSpeakerImportDTO>(json, "speakers")};
}

} // namespace sorvel::meetings
