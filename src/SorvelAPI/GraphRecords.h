#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace sorvel::api {

// A knowledge graph as the server reports it. Only "id" and "title" are required; the others take
// their defaults when missing or null, and a value of another type fails the reading. Written
// back with the same keys, optional fields only when present.
struct GraphSummary {
    QString id;
    QString title;
    QString icon = QStringLiteral("brain");
    QString color = QStringLiteral("accent");
    QString tag = QStringLiteral("knowledge");
    std::optional<QString> description;
    bool isArchived = false;
    bool isShared = false;
    QString ingestStatus = QStringLiteral("idle");
    std::optional<QString> graphitiGroupID;
    qint64 episodeCount = 0;
    std::optional<QString> lastSyncAt;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;

    friend bool operator==(const GraphSummary&, const GraphSummary&) = default;
};
void from_json(const nlohmann::json& json, GraphSummary& graph);
void to_json(nlohmann::json& json, const GraphSummary& graph);

// hasMore is "has_more" when given, else whether "next_cursor" is (an empty cursor counts).
struct GraphPageResponse {
    std::vector<GraphSummary> items;
    std::optional<QString> nextCursor;
    bool hasMore = false;

    friend bool operator==(const GraphPageResponse&, const GraphPageResponse&) = default;
};
void from_json(const nlohmann::json& json, GraphPageResponse& page);

// Every value trimmed of white space and line breaks; all five keys always written.
struct GraphCreateRequest {
    QString title;
    QString icon;
    QString color;
    QString tag;
    QString description;

    GraphCreateRequest(const QString& title, const QString& icon, const QString& color, const QString& tag,
                       const QString& description);
    friend bool operator==(const GraphCreateRequest&, const GraphCreateRequest&) = default;
};
void to_json(nlohmann::json& json, const GraphCreateRequest& request);

// Given values trimmed (one that trims to nothing stays, empty); absent ones left out. Archiving
// is a request of its own.
struct GraphUpdateRequest {
    std::optional<QString> title;
    std::optional<QString> icon;
    std::optional<QString> color;
    std::optional<QString> tag;
    std::optional<QString> description;

    GraphUpdateRequest(const std::optional<QString>& title = std::nullopt,
                       const std::optional<QString>& icon = std::nullopt,
                       const std::optional<QString>& color = std::nullopt,
                       const std::optional<QString>& tag = std::nullopt,
                       const std::optional<QString>& description = std::nullopt);
    friend bool operator==(const GraphUpdateRequest&, const GraphUpdateRequest&) = default;
};
void to_json(nlohmann::json& json, const GraphUpdateRequest& request);

} // namespace sorvel::api
