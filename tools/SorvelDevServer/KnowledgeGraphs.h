#pragma once

#include "ServerDoubles/HttpMessages.h"

#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace sorvel::devserver {

// One material the knowledge map is built from: a memory source or a finished import.
struct KnowledgeEpisode {
    QString id;
    // Empty for the memory, which belongs to no graph.
    QString graphID;
    QString name;
    QString source;
    QString text;
    QString createdAt;
};

// Each account's knowledge graphs ("/api/graphs": pages, create, read, edit, archive, restore,
// delete) and the knowledge map of a graph set ("/api/maps/<set>": "all", or graph ids joined by
// commas). The map is made from the episodes: every fact is a sentence of their text, its
// capitalised words are entities, and two entities in one fact are related by it.
class KnowledgeGraphs {
public:
    using Episodes = std::function<std::vector<KnowledgeEpisode>(const QString& account)>;
    using Now = std::function<qint64()>;

    KnowledgeGraphs(Episodes episodes, Now now);

    std::optional<doubles::HttpResponse> answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                const QString& account);
    // The account's graph, or nothing.
    [[nodiscard]] std::optional<nlohmann::json> graph(const QString& account, const QString& id);

    [[nodiscard]] nlohmann::json save() const;
    void restore(const nlohmann::json& state);

private:
    std::vector<nlohmann::json>& graphsOf(const QString& account);
    nlohmann::json shown(const QString& account, const nlohmann::json& graph);
    doubles::HttpResponse list(const doubles::HttpRequest& request, const QString& account);
    doubles::HttpResponse create(const doubles::HttpRequest& request, const QString& account);
    doubles::HttpResponse onGraph(const doubles::HttpRequest& request, const QStringList& segments,
                                  const QString& account);
    doubles::HttpResponse map(const QString& graphSet, const QString& account);

    Episodes m_episodes;
    Now m_now;
    std::map<QString, std::vector<nlohmann::json>> m_graphs;
    qint64 m_serial = 0;
};

} // namespace sorvel::devserver
