#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace sorvel::meetings {

// One knowledge graph of the user's memory on the server, into which a meeting can be saved.
struct MeetingGraph {
    QString id;
    QString title;
    // The names of the graph's icon and colour, and its tag word.
    QString icon = QStringLiteral("brain");
    QString color = QStringLiteral("accent");
    QString tag = QStringLiteral("knowledge");
    // Episodes in the graph.
    qint64 size = 0;
    std::optional<QString> updatedAt;
    std::optional<QString> description;
    bool isShared = false;
    bool isArchived = false;

    friend bool operator==(const MeetingGraph&, const MeetingGraph&) = default;
};

// "id" and "title" required; a missing or null "icon", "color", "tag" takes its default (a
// present empty text stays); size from "episode_count", else "size", else 0, written as
// "episode_count" only; a wrong type anywhere fails the graph.
void to_json(nlohmann::json& json, const MeetingGraph& graph);
void from_json(const nlohmann::json& json, MeetingGraph& graph);

// The graph list answer: "items", required.
struct MeetingGraphListResponse {
    std::vector<MeetingGraph> items;

    friend bool operator==(const MeetingGraphListResponse&, const MeetingGraphListResponse&) = default;
};

void to_json(nlohmann::json& json, const MeetingGraphListResponse& response);
void from_json(const nlohmann::json& json, MeetingGraphListResponse& response);

} // namespace sorvel::meetings
