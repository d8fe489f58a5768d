/*
 * Writes and reads the JSON body of a save request; from_json calls requireObject before it reads
 * anything, then replaces the whole request, so no earlier graph id survives.
 */
#include "MeetingSaveToMemoryRequest.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

void to_json(nlohmann::json& json, const MeetingSaveToMemoryRequest& request) {
    json = nlohmann::json::object();
    sorvel::json::putOptional(json, "graph_id", request.graphID);
}

void from_json(const nlohmann::json& json, MeetingSaveToMemoryRequest& request) {
    MeetingJSONFields::requireObject(json);
    request = {sorvel::json::optionalField<QString>(json, "graph_id")};
}

} // namespace sorvel::meetings
