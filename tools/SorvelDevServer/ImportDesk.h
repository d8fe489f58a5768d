#pragma once

#include "KnowledgeGraphs.h"
#include "ServerDoubles/HttpMessages.h"

#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace sorvel::devserver {

// Each account's imports ("/api/imports/text", "/url", "/file" as multipart; "/queue",
// "/history"; "/<id>/progress" as an event stream). A job is "queued", then "parsing", then
// "done", a step each on the server's clock; the stream writes each stage when it is reached and
// ends after the last. A finished text or text file becomes an episode of its graph.
class ImportDesk {
public:
    using Now = std::function<qint64()>;
    // The account's graph, or nothing: imports go only into a graph that exists and is not
    // archived.
    using Graph = std::function<std::optional<nlohmann::json>(const QString& account, const QString& id)>;

    ImportDesk(Now now, qint64 stepMs, Graph graph);

    std::optional<doubles::HttpResponse> answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                const QString& account);
    // The finished imports as map episodes.
    [[nodiscard]] std::vector<KnowledgeEpisode> episodes(const QString& account) const;
    // Imports not failed, for the plan's sources.
    [[nodiscard]] qint64 sources(const QString& account) const;

    [[nodiscard]] nlohmann::json save() const;
    void restore(const nlohmann::json& state);

private:
    std::optional<doubles::HttpResponse> enqueue(const QString& account, const QString& kind,
                                                 nlohmann::json job);
    [[nodiscard]] nlohmann::json wire(const nlohmann::json& job) const;
    [[nodiscard]] doubles::HttpResponse page(const doubles::HttpRequest& request, const QString& account,
                                             bool finished) const;
    [[nodiscard]] doubles::HttpResponse progress(const nlohmann::json& job) const;

    Now m_now;
    qint64 m_stepMs;
    Graph m_graph;
    // Oldest first.
    std::map<QString, std::vector<nlohmann::json>> m_jobs;
    qint64 m_serial = 0;
};

} // namespace sorvel::devserver
