/*
 * Maps the update body to and from JSON, keeping an absent field apart from an empty one.
 */
#include "MeetingUpdateRequest.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

void to_json(nlohmann::json& json, const MeetingUpdateRequest& request) {
    // Starts from an object, since a default JSON value would be null when both fields are absent.
    json = nlohmann::json::object();
    sorvel::json::putOptional(json, "graph_id", request.graphID);
    // A present but empty list is written as [], not left out.
    if (request.speakers) json["speakers"] = *request.speakers;
}

void from_json(const nlohmann::json& json, MeetingUpdateRequest& request) {
    MeetingJSONFields::requireObject(json);
    request = {sorvel::json::optionalField<QString>(json, "graph_id"),
               MeetingJSONFields::optionalArray<MeetingSpeakerImportDTO>(json, "speakers")};
}

} // namespace sorvel::meetings
