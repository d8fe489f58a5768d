/*
 * Reads the map snapshot's JSON into records. Each from_json fills a fresh local record and moves
 * it into the target last, so a throw on the way leaves the caller's record as it was. The map's
 * reader reaches the others through nlohmann's lookup of from_json by type, so one unreadable
 * element fails the whole map. Keys with an alternative name go through the helpers, which differ
 * in what they do when no key is present.
 */
#include "MapRecords.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::api {
namespace {

using sorvel::json::field;
using sorvel::json::optionalField;

// The first of the keys that is present and not null; the later ones are then never read.
template <typename T>
std::optional<T> firstPresent(const nlohmann::json& json, std::initializer_list<const char*> keys) {
    // An empty list or text counts as present: with "entities" an empty list and "nodes" holding
    // one, the result is empty.
    for (const char* key : keys)
        if (auto value = optionalField<T>(json, key)) return value;
    return std::nullopt;
}

// At least one key must be there. A null "source_node_uuid" with "source_id" of "a" gives "a";
// with both missing, the failure comes from reading the second.
template <typename T>
T requiredFirst(const nlohmann::json& json, const char* first, const char* second) {
    if (auto value = optionalField<T>(json, first)) return *value;
    return field<T>(json, second);
}

template <typename T>
std::vector<T> listOr(const nlohmann::json& json, std::initializer_list<const char*> keys) {
    return firstPresent<std::vector<T>>(json, keys).value_or(std::vector<T>());
}

// Entities and episodes pass over an empty "uuid" to "id"; edges and communities take it.
QString mapElementID(const nlohmann::json& json) {
    // An empty "uuid" with "id" of "7" gives "7". Once a "uuid" is taken, "id" is not read and may
    // be missing.
    const std::optional<QString> uuid = optionalField<QString>(json, "uuid");
    if (uuid && !uuid->isEmpty()) return *uuid;
    return field<QString>(json, "id");
}

} // namespace

void from_json(const nlohmann::json& json, KnowledgeMapEntityResponse& entity) {
    KnowledgeMapEntityResponse read;
    read.id = mapElementID(json);
    read.graphID = optionalField<QString>(json, "graph_id");
    read.name = field<QString>(json, "name");
    read.labels = listOr<QString>(json, {"labels"});
    read.summary = optionalField<QString>(json, "summary");
    read.createdAt = optionalField<QString>(json, "created_at");
    entity = std::move(read);
}

void from_json(const nlohmann::json& json, KnowledgeMapEpisodeResponse& episode) {
    KnowledgeMapEpisodeResponse read;
    read.id = mapElementID(json);
    read.graphID = optionalField<QString>(json, "graph_id");
    read.name = field<QString>(json, "name");
    // The fresh record still holds its default here, so the fallback text is written only in the
    // struct. The relation and the map's graph id work the same way.
    read.source = optionalField<QString>(json, "source").value_or(read.source);
    read.summary = optionalField<QString>(json, "summary");
    read.createdAt = optionalField<QString>(json, "created_at");
    episode = std::move(read);
}

void from_json(const nlohmann::json& json, KnowledgeMapEdgeResponse& edge) {
    KnowledgeMapEdgeResponse read;
    read.id = requiredFirst<QString>(json, "uuid", "id");
    // The ends are not checked against the entities, so an edge may name an id that the map does
    // not contain.
    read.sourceID = requiredFirst<QString>(json, "source_node_uuid", "source_id");
    read.targetID = requiredFirst<QString>(json, "target_node_uuid", "target_id");
    read.relation = firstPresent<QString>(json, {"relation", "name"}).value_or(read.relation);
    read.fact = optionalField<QString>(json, "fact");
    read.graphID = optionalField<QString>(json, "graph_id");
    read.validAt = optionalField<QString>(json, "valid_at");
    read.invalidAt = optionalField<QString>(json, "invalid_at");
    read.createdAt = optionalField<QString>(json, "created_at");
    read.episodeIDs = listOr<QString>(json, {"episodes"});
    edge = std::move(read);
}

void from_json(const nlohmann::json& json, KnowledgeMapCommunityResponse& community) {
    KnowledgeMapCommunityResponse read;
    read.id = requiredFirst<QString>(json, "uuid", "id");
    read.graphID = optionalField<QString>(json, "graph_id");
    read.name = field<QString>(json, "name");
    read.summary = optionalField<QString>(json, "summary");
    read.entityIDs = listOr<QString>(json, {"entity_ids"});
    community = std::move(read);
}

void from_json(const nlohmann::json& json, KnowledgeMapResponse& map) {
    KnowledgeMapResponse read;
    read.graphID = optionalField<QString>(json, "graph_id").value_or(read.graphID);
    read.graphIDs = listOr<QString>(json, {"graph_ids"});
    read.entities = listOr<KnowledgeMapEntityResponse>(json, {"entities", "nodes"});
    read.episodes = listOr<KnowledgeMapEpisodeResponse>(json, {"episodes"});
    read.edges = listOr<KnowledgeMapEdgeResponse>(json, {"edges"});
    read.communities = listOr<KnowledgeMapCommunityResponse>(json, {"communities", "topics"});
    read.generatedAt = optionalField<QString>(json, "generated_at");
    map = std::move(read);
}

} // namespace sorvel::api
