/*
 * Converts one meeting task to and from JSON. from_json fills the struct by position, so its
 * values must follow the declaration order; swapping assignee and due would still compile. A field
 * that throws leaves the earlier task unchanged.
 */
#include "MeetingTaskItem.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

void to_json(nlohmann::json& json, const MeetingTaskItem& task) {
    json = nlohmann::json{{"id", task.id}, {"text", task.text}, {"status", task.status}};
    sorvel::json::putOptional(json, "assignee", task.assignee);
    sorvel::json::putOptional(json, "due", task.due);
}

void from_json(const nlohmann::json& json, MeetingTaskItem& task) {
    MeetingJSONFields::requireObject(json);
    task = {sorvel::json::field<QString>(json, "id"), sorvel::json::field<QString>(json, "text"),
            sorvel::json::optionalField<QString>(json, "assignee"),
            sorvel::json::optionalField<QString>(json, "due"), sorvel::json::field<QString>(json, "status")};
}

} // namespace sorvel::meetings
