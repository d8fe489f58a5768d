/*
 * Converts graphs and the graph list to and from JSON. Reading is more lenient than writing:
 * to_json puts out every key except the two optional texts, while from_json requires only "id" and
 * "title" and fills the rest from defaults. The list conversion relies on the graph's own for its
 * items.
 */
#include "MeetingGraph.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

using sorvel::json::optionalField;

void to_json(nlohmann::json& json, const MeetingGraph& graph) {
    json = nlohmann::json{{"id", graph.id},
                          {"title", graph.title},
                          {"icon", graph.icon},
                          {"color", graph.color},
                          {"tag", graph.tag},
                          {"episode_count", graph.size},
                          {"is_shared", graph.isShared},
                          {"is_archived", graph.isArchived}};
    sorvel::json::putOptional(json, "updated_at", graph.updatedAt);
    sorvel::json::putOptional(json, "description", graph.description);
}

// Fills a fresh graph, so the fallbacks below are the struct's defaults and not what the target
// held before; a throw leaves the target unchanged.
void from_json(const nlohmann::json& json, MeetingGraph& graph) {
    MeetingJSONFields::requireObject(json);
    MeetingGraph read;
    read.id = sorvel::json::field<QString>(json, "id");
    read.title = sorvel::json::field<QString>(json, "title");
    read.icon = optionalField<QString>(json, "icon").value_or(read.icon);
    read.color = optionalField<QString>(json, "color").value_or(read.color);
    read.tag = optionalField<QString>(json, "tag").value_or(read.tag);
    std::optional<qint64> size = optionalField<qint64>(json, "episode_count");
    // Presence decides, not the value: "episode_count" 0 beside "size" 7 gives 0, while a null
    // "episode_count" gives 7.
    if (!size) size = optionalField<qint64>(json, "size");
    read.size = size.value_or(0);
    read.updatedAt = optionalField<QString>(json, "updated_at");
    read.description = optionalField<QString>(json, "description");
    read.isShared = optionalField<bool>(json, "is_shared").value_or(false);
    read.isArchived = optionalField<bool>(json, "is_archived").value_or(false);
    graph = std::move(read);
}

// An empty list still writes "items", which reading requires.
void to_json(nlohmann::json& json, const MeetingGraphListResponse& response) {
    json = nlohmann::json{{"items", response.items}};
}

void from_json(const nlohmann::json& json, MeetingGraphListResponse& response) {
    MeetingJSONFields::requireObject(json);
    response = {MeetingJSONFields::requiredArray<MeetingGraph>(json, "items")};
}

} // namespace sorvel::meetings
