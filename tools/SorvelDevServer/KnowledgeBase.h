#pragma once

#include "ImportDesk.h"
#include "KnowledgeGraphs.h"
#include "PlanDesk.h"

namespace sorvel::devserver {

// The knowledge base families of one server: graphs and the map, imports with their progress,
// and the plan with the integrations. The map reads the account's memory sources beside its
// finished imports.
class KnowledgeBase {
public:
    // The account's memory sources as the memory family saves them ({"id", "title", "text", …}).
    using MemorySources = std::function<nlohmann::json(const QString& account)>;

    KnowledgeBase(doubles::UsageMeter& usage, MemorySources memory, std::function<QString()> baseURL);

    std::optional<doubles::HttpResponse> answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                const QString& account);
    // Pages outside the API: the integration's connection page.
    std::optional<doubles::HttpResponse> page(const doubles::HttpRequest& request) {
        return m_plan.page(request);
    }

    [[nodiscard]] nlohmann::json save() const;
    void restore(const nlohmann::json& state);

private:
    std::vector<KnowledgeEpisode> episodes(const QString& account) const;

    MemorySources m_memory;
    KnowledgeGraphs m_graphs;
    ImportDesk m_imports;
    PlanDesk m_plan;
};

} // namespace sorvel::devserver
