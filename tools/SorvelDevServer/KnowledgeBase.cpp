/*
 * Joins graphs, imports and the plan into one knowledge base and connects them through callbacks.
 * The graphs ask episodes() for an account's material, the imports ask the graphs whether a target
 * exists, and the plan asks how many sources there are.
 */
#include "KnowledgeBase.h"

#include <QDateTime>

namespace sorvel::devserver {
namespace {

using nlohmann::json;

qint64 knowledgeNow() {
    return QDateTime::currentMSecsSinceEpoch();
}

// A stage of an import lasts this long, so a whole import takes three seconds.
constexpr qint64 importStepMs = 1500;

} // namespace

// The callbacks capture this, so the object must stay at one address. The first one reaches
// m_imports, which is built after m_graphs; that works because the graphs' constructor only stores
// it.
KnowledgeBase::KnowledgeBase(doubles::UsageMeter& usage, MemorySources memory,
                             std::function<QString()> baseURL)
    : m_memory(std::move(memory))
    , m_graphs([this](const QString& account) { return episodes(account); }, knowledgeNow)
    , m_imports(knowledgeNow, importStepMs,
                [this](const QString& account, const QString& id) { return m_graphs.graph(account, id); })
    , m_plan(
          usage,
          [this](const QString& account) {
              return m_imports.sources(account) + qint64(m_memory(account).size());
          },
          std::move(baseURL), knowledgeNow) {}

// Memory sources come first and carry no graph id. The order matters to the map, where the first
// mention of a name supplies its spelling and summary.
std::vector<KnowledgeEpisode> KnowledgeBase::episodes(const QString& account) const {
    std::vector<KnowledgeEpisode> out;
    for (const json& source : m_memory(account)) {
        const qint64 created = source.value("created_ms", qint64(0));
        const QString kind = QString::fromStdString(source.value("kind", std::string()));
        out.push_back({QStringLiteral("ep-mem-%1").arg(source.value("id", qint64(0))), QString(),
                       QString::fromStdString(source.value("title", std::string())),
                       kind.isEmpty() ? QStringLiteral("memory") : kind,
                       QString::fromStdString(source.value("text", std::string())),
                       QDateTime::fromMSecsSinceEpoch(created, Qt::UTC).toString(Qt::ISODate)});
    }
    for (KnowledgeEpisode& episode : m_imports.episodes(account))
        out.push_back(std::move(episode));
    return out;
}

std::optional<doubles::HttpResponse> KnowledgeBase::answer(const doubles::HttpRequest& request,
                                                           const QByteArray& path, const QString& account) {
    // An error response ends the chain as well; only an empty result passes the request on.
    if (auto graphs = m_graphs.answer(request, path, account)) return graphs;
    if (auto imports = m_imports.answer(request, path, account)) return imports;
    return m_plan.answer(request, path, account);
}

json KnowledgeBase::save() const {
    return json{{"graphs", m_graphs.save()}, {"imports", m_imports.save()}, {"integrations", m_plan.save()}};
}

void KnowledgeBase::restore(const json& state) {
    // A missing section arrives as an empty object, which clears the stored graphs.
    m_graphs.restore(state.value("graphs", json::object()));
    m_imports.restore(state.value("imports", json::object()));
    m_plan.restore(state.value("integrations", json::object()));
}

} // namespace sorvel::devserver
