#include "GraphRecords.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::api {
namespace {

using sorvel::json::field;
using sorvel::json::optionalField;
using sorvel::json::putOptional;

template <typename T>
T fieldOr(const nlohmann::json& json, const char* key, T fallback) {
    return optionalField<T>(json, key).value_or(std::move(fallback));
}

std::optional<QString> trimmedValue(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    return value->trimmed();
}

} // namespace

void from_json(const nlohmann::json& json, GraphSummary& graph) {
    GraphSummary read;
    read.id = field<QString>(json, "id");
    read.title = field<QString>(json, "title");
    read.icon = fieldOr(json, "icon", read.icon);
    read.color = fieldOr(json, "color", read.color);
    read.tag = fieldOr(json, "tag", read.tag);
    read.description = optionalField<QString>(json, "description");
    read.isArchived = fieldOr(json, "is_archived", false);
    read.isShared = fieldOr(json, "is_shared", false);
    read.ingestStatus = fieldOr(json, "ingest_status", read.ingestStatus);
    read.graphitiGroupID = optionalField<QString>(json, "graphiti_group_id");
    read.episodeCount = fieldOr<qint64>(json, "episode_count", 0);
    read.lastSyncAt = optionalField<QString>(json, "last_sync_at");
    read.createdAt = optionalField<QString>(json, "created_at");
    read.updatedAt = optionalField<QString>(json, "updated_at");
    graph = std::move(read);
}

void to_json(nlohmann::json& json, const GraphSummary& graph) {
    json = nlohmann::json{{"id", graph.id},
                          {"title", graph.title},
                          {"icon", graph.icon},
                          {"color", graph.color},
                          {"tag", graph.tag}};
    putOptional(json, "description", graph.description);
    json["is_archived"] = graph.isArchived;
    json["is_shared"] = graph.isShared;
    json["ingest_status"] = graph.ingestStatus;
    putOptional(json, "graphiti_group_id", graph.graphitiGroupID);
    json["episode_count"] = graph.episodeCount;
    putOptional(json, "last_sync_at", graph.lastSyncAt);
    putOptional(json, "created_at", graph.createdAt);
    putOptional(json, "updated_at", graph.updatedAt);
}

void from_json(const nlohmann::json& json, GraphPageResponse& page) {
    GraphPageResponse read;
    read.items = fieldOr(json, "items", std::vector<GraphSummary>());
    read.nextCursor = optionalField<QString>(json, "next_cursor");
    read.hasMore = optionalField<bool>(json, "has_more").value_or(read.nextCursor.has_value());
    page = std::move(read);
}

GraphCreateRequest::GraphCreateRequest(const QString& title, const QString& icon, const QString& color,
                                       const QString& tag, const QString& description)
    : title(title.trimmed())
    , icon(icon.trimmed())
    , color(color.trimmed())
    , tag(tag.trimmed())
    , description(description.trimmed()) {}

void to_json(nlohmann::json& json, const GraphCreateRequest& request) {
    json = nlohmann::json{{"title", request.title},
                          {"icon", request.icon},
                          {"color", request.color},
                          {"tag", request.tag},
                          {"description", request.description}};
}

GraphUpdateRequest::GraphUpdateRequest(const std::optional<QString>& title,
                                       const std::optional<QString>& icon,
                                       const std::optional<QString>& color, const std::optional<QString>& tag,
                                       const std::optional<QString>& description)
    : title(trimmedValue(title))
    , icon(trimmedValue(icon))
    , color(trimmedValue(color))
    , tag(trimmedValue(tag))
    , description(trimmedValue(description)) {}

void to_json(nlohmann::json& json, const GraphUpdateRequest& request) {
    json = nlohmann::json::object();
    putOptional(json, "title", request.title);
    putOptional(json, "icon", request.icon);
    putOptional(json, "color", request.color);
    putOptional(json, "tag", request.tag);
    putOptional(json, "description", request.description);
}

} // namespace sorvel::api
