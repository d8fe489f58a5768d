/*
 * Keeps each account's graphs and draws a map of names and links out of episode texts. Requests
 * reach the stored graphs through graphsOf, which seeds an account on first use, and graphs go out
 * through shown, which adds the live episode count. Episodes are not kept here but fetched through
 * a callback whenever they are needed, so counts and map follow the imports without an update
 * step. The map is computed anew for each request.
 */
#include "KnowledgeGraphs.h"

#include "ServerDoubles/JsonAnswer.h"
#include "ServerDoubles/MemoryServerDouble.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <set>

namespace sorvel::devserver {
namespace {

using nlohmann::json;
namespace A = doubles::JsonAnswer;

QString stampOf(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

// Splits before decoding, so an encoded slash stays inside its segment. Empty pieces are dropped:
// "/api//graphs/" reads as "/api/graphs".
QStringList segmentsOf(const QByteArray& path) {
    QStringList segments;
    for (const QByteArray& raw : path.split('/'))
        if (!raw.isEmpty()) segments.append(QUrl::fromPercentEncoding(raw));
    return segments;
}

// Also the template for new graphs. The episode count given here is a fixed base to which shown
// adds.
json seededGraph(const char* id, const char* title, qint64 episodes, bool archived) {
    return json{{"id", id},           {"title", title},          {"icon", "brain"},
                {"color", "accent"},  {"tag", "knowledge"},      {"is_archived", archived},
                {"is_shared", false}, {"ingest_status", "idle"}, {"episode_count", episodes}};
}

// The words of a fact that name something: capitalised, three letters or more, not the word the
// sentence starts with.
QStringList namesIn(const QString& fact) {
    // The Unicode option is needed for the word boundary: without it only ASCII letters count as
    // word characters, and a Cyrillic name after a space would not match.
    static const QRegularExpression word(QStringLiteral("\\b\\p{Lu}[\\p{L}-]{2,}"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QStringList names;
    auto it = word.globalMatch(fact);
    while (it.hasNext()) {
        const auto match = it.next();
        // "Вчера Анна звонила в Казань" gives Анна and Казань; Вчера stands at position 0 and is
        // skipped.
        if (match.capturedStart() == 0) continue;
        if (!names.contains(match.captured())) names.append(match.captured());
    }
    return names;
}

// Depends on nothing but the case-folded name, so "Анна" and "АННА" share one entity, in whatever
// graph they turn up. The id keeps 12 hex digits of the hash.
std::string entityID(const QString& name) {
    return "ent-" + QCryptographicHash::hash(name.toCaseFolded().toUtf8(), QCryptographicHash::Sha1)
                        .toHex()
                        .left(12)
                        .toStdString();
}

} // namespace

KnowledgeGraphs::KnowledgeGraphs(Episodes episodes, Now now)
    : m_episodes(std::move(episodes))
    , m_now(std::move(now)) {}

std::vector<json>& KnowledgeGraphs::graphsOf(const QString& account) {
    auto found = m_graphs.find(account);
    // An account whose graphs were all deleted still has its entry, so the empty list is returned
    // and the seeds do not come back.
    if (found != m_graphs.end()) return found->second;
    // Every account starts with the two graphs the meetings' graph picker has always shown.
    return m_graphs[account] = {seededGraph("g-work", "Работа", 12, false),
                                seededGraph("g-old", "Архив", 3, true)};
}

// Returns a copy, archived graphs included; a caller that must not use those checks is_archived
// itself, as the imports do.
std::optional<json> KnowledgeGraphs::graph(const QString& account, const QString& id) {
    for (const json& graph : graphsOf(account))
        if (graph["id"] == id.toStdString()) return shown(account, graph);
    return std::nullopt;
}

// Adds the episodes of this graph to the stored base: 12 for "g-work" and two finished imports
// make 14. The sum must not be written back into the stored graph, or the next call would count
// the same episodes twice.
json KnowledgeGraphs::shown(const QString& account, const json& graph) {
    json out = graph;
    qint64 episodes = graph.value("episode_count", qint64(0));
    for (const KnowledgeEpisode& episode : m_episodes(account))
        if (episode.graphID.toStdString() == graph["id"]) ++episodes;
    out["episode_count"] = episodes;
    return out;
}

// Returns nothing for other families, so the caller can go on. onGraph gets the segments after
// "graphs": "/api/graphs/g-1/archive" passes "g-1" and "archive", and there is at least one.
std::optional<doubles::HttpResponse> KnowledgeGraphs::answer(const doubles::HttpRequest& request,
                                                             const QByteArray& path, const QString& account) {
    const QStringList segments = segmentsOf(path);
    if (segments.size() < 2 || segments[0] != QLatin1String("api")) return std::nullopt;
    if (segments[1] == QLatin1String("maps")) {
        if (segments.size() != 3) return A::detail(404, "Not found");
        if (request.method != "GET") return A::detail(405, "Method not allowed");
        return map(segments[2], account);
    }
    if (segments[1] != QLatin1String("graphs")) return std::nullopt;
    if (segments.size() == 2) {
        if (request.method == "GET") return list(request, account);
        if (request.method == "POST") return create(request, account);
        return A::detail(405, "Method not allowed");
    }
    return onGraph(request, segments.mid(2), account);
}

doubles::HttpResponse KnowledgeGraphs::list(const doubles::HttpRequest& request, const QString& account) {
    const QUrlQuery query(QString::fromUtf8(request.query()));
    bool ok = false;
    const int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
    // A missing limit is refused as well, since an empty string is not a number.
    if (!ok || limit < 1 || limit > 200) return A::detail(400, "limit must be from 1 to 200");
    const bool archived = query.queryItemValue(QStringLiteral("include_archived")) == QLatin1String("true");
    // The cursor is the position where the page starts.
    const int start = query.queryItemValue(QStringLiteral("cursor")).toInt();
    json items = json::array();
    int position = 0;
    bool more = false;
    for (const json& graph : graphsOf(account)) {
        if (!archived && graph.value("is_archived", false)) continue;
        if (position >= start) {
            if (int(items.size()) < limit)
                items.push_back(shown(account, graph));
            else
                more = true;
        }
        // Archived graphs that are left out take no position, so a cursor holds only for the same
        // include_archived value.
        ++position;
    }
    json page{{"items", items}, {"has_more", more}, {"next_cursor", nullptr}};
    // more is set only when a graph is left over after a full page, so start + limit is that
    // graph's position. With three graphs and a limit of 2, the first page hands back "2"; a page
    // that ends exactly on the last graph hands back null.
    if (more) page["next_cursor"] = std::to_string(start + limit);
    return A::of(page);
}

doubles::HttpResponse KnowledgeGraphs::create(const doubles::HttpRequest& request, const QString& account) {
    const auto body = A::objectBody(request);
    if (!body) return A::detail(400, "Invalid JSON.");
    const QString title = A::text(*body, "title").value_or(QString()).trimmed();
    if (title.isEmpty()) return A::detail(422, "title is required");
    const std::string now = stampOf(m_now()).toStdString();
    json graph = seededGraph("", "", 0, false);
    // The serial only grows while the server runs and is saved with the graphs. A deleted graph's
    // id is not given out again, so imports that still carry it do not land in a new graph.
    graph["id"] = "g-" + std::to_string(++m_serial);
    graph["title"] = title.toStdString();
    // An empty value leaves the template's default in place, unlike in a PATCH, which stores it.
    for (const char* key : {"icon", "color", "tag"})
        if (auto value = A::text(*body, key); value && !value->isEmpty()) graph[key] = value->toStdString();
    if (auto description = A::text(*body, "description"); description && !description->isEmpty())
        graph["description"] = description->toStdString();
    graph["created_at"] = now;
    graph["updated_at"] = now;
    graphsOf(account).push_back(graph);
    return A::of(shown(account, graph), 201);
}

doubles::HttpResponse KnowledgeGraphs::onGraph(const doubles::HttpRequest& request,
                                               const QStringList& segments, const QString& account) {
    auto& graphs = graphsOf(account);
    const auto found = std::find_if(graphs.begin(), graphs.end(), [&](const json& graph) {
        return graph["id"] == segments[0].toStdString();
    });
    if (found == graphs.end() || segments.size() > 2) return A::detail(404, "Graph not found");
    // Refers into the account's vector and holds until something is added or erased; shown only
    // reads, so it can be used after the changes below.
    json& graph = *found;
    const std::string now = stampOf(m_now()).toStdString();
    if (segments.size() == 2) {
        if (request.method != "POST") return A::detail(405, "Method not allowed");
        if (segments[1] == QLatin1String("archive"))
            graph["is_archived"] = true;
        else if (segments[1] == QLatin1String("restore"))
            graph["is_archived"] = false;
        else
            return A::detail(404, "Not found");
        // Archiving a graph that is already archived succeeds too and still moves this stamp.
        graph["updated_at"] = now;
        return A::of(shown(account, graph));
    }
    if (request.method == "GET") return A::of(shown(account, graph));
    if (request.method == "DELETE") {
        // Ends the life of graph, so nothing below may touch it. Imports made into it keep its id.
        graphs.erase(found);
        return doubles::HttpResponse::empty(204);
    }
    if (request.method != "PATCH") return A::detail(405, "Method not allowed");
    const auto body = A::objectBody(request);
    if (!body) return A::detail(400, "Invalid JSON.");
    // The title is checked before anything is written, so a 422 leaves the graph as it was. Fields
    // that A::text does not find keep their values.
    if (auto title = A::text(*body, "title")) {
        if (title->trimmed().isEmpty()) return A::detail(422, "title is required");
        graph["title"] = title->trimmed().toStdString();
    }
    for (const char* key : {"icon", "color", "tag", "description"})
        if (auto value = A::text(*body, key)) graph[key] = value->toStdString();
    graph["updated_at"] = now;
    return A::of(shown(account, graph));
}

// Takes "all" or graph ids separated by commas. One unknown id fails the whole request, and a
// repeated id counts once because wanted is a set.
doubles::HttpResponse KnowledgeGraphs::map(const QString& graphSet, const QString& account) {
    const bool all = graphSet == QLatin1String("all");
    std::set<std::string> wanted;
    json graphIDs = json::array();
    for (const QString& id : all ? QStringList() : graphSet.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!graph(account, id)) return A::detail(404, "Graph not found");
        wanted.insert(id.toStdString());
    }
    if (all)
        for (const json& graph : graphsOf(account))
            graphIDs.push_back(graph["id"]);
    else
        for (const std::string& id : wanted)
            graphIDs.push_back(id);

    json episodes = json::array();
    json edges = json::array();
    std::map<std::string, json> entities;
    std::map<std::string, std::set<std::string>> communities;
    qint64 edgeSerial = 0;
    for (const KnowledgeEpisode& episode : m_episodes(account)) {
        const std::string graphID = episode.graphID.toStdString();
        // Episodes without a graph, such as memory sources, have an empty id, which is never in
        // wanted; they appear only under "all".
        if (!all && !wanted.contains(graphID)) continue;
        const QStringList facts = doubles::MemoryServerDouble::facts(episode.text);
        json item{{"uuid", episode.id.toStdString()},
                  {"name", episode.name.toStdString()},
                  {"source", episode.source.toStdString()},
                  {"created_at", episode.createdAt.toStdString()}};
        item["graph_id"] = graphID.empty() ? json() : json(graphID);
        if (!facts.isEmpty()) item["summary"] = facts.first().toStdString();
        episodes.push_back(item);
        const std::string community = graphID.empty() ? std::string("memory") : graphID;
        for (const QString& fact : facts) {
            const QStringList names = namesIn(fact);
            for (const QString& name : names) {
                const std::string id = entityID(name);
                // The first mention wins: a later episode with the same name changes neither its
                // spelling nor its summary or date.
                entities.try_emplace(id, json{{"uuid", id},
                                              {"name", name.toStdString()},
                                              {"labels", {"Entity"}},
                                              {"summary", fact.toStdString()},
                                              {"created_at", episode.createdAt.toStdString()}});
                // A set, so a name repeated across facts is listed once. The same entity can
                // belong to several communities.
                communities[community].insert(id);
            }
            // Links neighbours only: three names give first to second and second to third, but not
            // first to third, and a single name gives no edge. Edge ids are numbered afresh in
            // each answer, so they do not identify an edge between two requests.
            for (qsizetype i = 1; i < names.size(); ++i)
                edges.push_back(json{{"uuid", "edge-" + std::to_string(++edgeSerial)},
                                     {"source_node_uuid", entityID(names[i - 1])},
                                     {"target_node_uuid", entityID(names[i])},
                                     {"relation", "RELATED_TO"},
                                     {"fact", fact.toStdString()},
                                     {"graph_id", item["graph_id"]},
                                     {"created_at", episode.createdAt.toStdString()},
                                     {"episodes", {episode.id.toStdString()}}});
        }
    }
    json entityList = json::array();
    // Comes out in order of id, not of appearance. The entities are moved from and must not be
    // read afterwards.
    for (auto& [id, entity] : entities)
        entityList.push_back(std::move(entity));
    json communityList = json::array();
    for (const auto& [id, members] : communities) {
        // Finds no graph for "memory" or for the id of a deleted graph; both are then titled
        // "Память".
        const auto owner = graph(account, QString::fromStdString(id));
        communityList.push_back(json{{"uuid", "com-" + id},
                                     {"name", owner ? (*owner)["title"] : json("Память")},
                                     {"entity_ids", members}});
    }
    return A::of(json{{"graph_id", graphSet.toStdString()},
                      {"graph_ids", graphIDs},
                      {"entities", entityList},
                      {"episodes", episodes},
                      {"edges", edges},
                      {"communities", communityList},
                      {"generated_at", stampOf(m_now()).toStdString()}});
}

// Holds only accounts that have been used. One that is absent is seeded by graphsOf on its next
// request.
json KnowledgeGraphs::save() const {
    json accounts = json::object();
    for (const auto& [account, graphs] : m_graphs)
        accounts[account.toStdString()] = graphs;
    return json{{"serial", m_serial}, {"accounts", accounts}};
}

void KnowledgeGraphs::restore(const json& state) {
    m_graphs.clear();
    m_serial = state.value("serial", qint64(0));
    // A named copy, because items() only refers to its object and a temporary could be gone before
    // the loop ends.
    const json accounts = state.value("accounts", json::object());
    for (const auto& [account, graphs] : accounts.items())
        m_graphs[QString::fromStdString(account)] = graphs.get<std::vector<json>>();
}

} // namespace sorvel::devserver
