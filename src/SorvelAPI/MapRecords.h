#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace sorvel::api {

// The knowledge map snapshot, read tolerantly: a null counts as missing, where a field names two
// keys the first present one is read and the other never looked at, and a present value of the
// wrong type fails the whole snapshot. Read only; time stamps stay the server's text.

// The id is a non-empty "uuid", else the required "id".
struct KnowledgeMapEntityResponse {
    QString id;
    std::optional<QString> graphID;
    QString name;
    std::vector<QString> labels;
    std::optional<QString> summary;
    std::optional<QString> createdAt;

    friend bool operator==(const KnowledgeMapEntityResponse&, const KnowledgeMapEntityResponse&) = default;
};
void from_json(const nlohmann::json& json, KnowledgeMapEntityResponse& entity);

// The id as for entities; the source defaults to "source".
struct KnowledgeMapEpisodeResponse {
    QString id;
    std::optional<QString> graphID;
    QString name;
    QString source = QStringLiteral("source");
    std::optional<QString> summary;
    std::optional<QString> createdAt;

    friend bool operator==(const KnowledgeMapEpisodeResponse&, const KnowledgeMapEpisodeResponse&) = default;
};
void from_json(const nlohmann::json& json, KnowledgeMapEpisodeResponse& episode);

// "uuid" (even empty), then "id"; the ends from "source_node_uuid"/"source_id" and
// "target_node_uuid"/"target_id"; the relation from "relation", then "name", else "RELATED_TO".
struct KnowledgeMapEdgeResponse {
    QString id;
    QString sourceID;
    QString targetID;
    QString relation = QStringLiteral("RELATED_TO");
    std::optional<QString> fact;
    std::optional<QString> graphID;
    std::optional<QString> validAt;
    std::optional<QString> invalidAt;
    std::optional<QString> createdAt;
    // The episodes behind the relation, from "episodes".
    std::vector<QString> episodeIDs;

    friend bool operator==(const KnowledgeMapEdgeResponse&, const KnowledgeMapEdgeResponse&) = default;
};
void from_json(const nlohmann::json& json, KnowledgeMapEdgeResponse& edge);

struct KnowledgeMapCommunityResponse {
    QString id;
    std::optional<QString> graphID;
    QString name;
    std::optional<QString> summary;
    std::vector<QString> entityIDs;

    friend bool operator==(const KnowledgeMapCommunityResponse&,
                           const KnowledgeMapCommunityResponse&) = default;
};
void from_json(const nlohmann::json& json, KnowledgeMapCommunityResponse& community);

// Entities from "entities", then "nodes"; communities from "communities", then "topics"; the
// graph "all" when none is named.
struct KnowledgeMapResponse {
    QString graphID = QStringLiteral("all");
    std::vector<QString> graphIDs;
    std::vector<KnowledgeMapEntityResponse> entities;
    std::vector<KnowledgeMapEpisodeResponse> episodes;
    std::vector<KnowledgeMapEdgeResponse> edges;
    std::vector<KnowledgeMapCommunityResponse> communities;
    std::optional<QString> generatedAt;

    friend bool operator==(const KnowledgeMapResponse&, const KnowledgeMapResponse&) = default;
};
void from_json(const nlohmann::json& json, KnowledgeMapResponse& map);

} // namespace sorvel::api
