#pragma once

#include "ServerDoubles/HttpMessages.h"
#include "ServerDoubles/UsageMeter.h"

#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

namespace sorvel::devserver {

// The plan read-out ("/api/billing/plan": the free plan, its daily queries being the usage
// meter's session window and its sources the account's imports) and two integrations
// ("/api/integrations"): Notion connects through a page of this server that the connection
// address opens ("/oauth/notion?state=…"), Telegram only has a waiting list.
class PlanDesk {
public:
    using Sources = std::function<qint64(const QString& account)>;
    using Now = std::function<qint64()>;

    PlanDesk(doubles::UsageMeter& usage, Sources sources, std::function<QString()> baseURL, Now now);

    std::optional<doubles::HttpResponse> answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                const QString& account);
    // The connection page a browser opens, outside the API and without a token.
    std::optional<doubles::HttpResponse> page(const doubles::HttpRequest& request);

    [[nodiscard]] nlohmann::json save() const;
    void restore(const nlohmann::json& state);

private:
    [[nodiscard]] nlohmann::json plan(const QString& account) const;

    doubles::UsageMeter& m_usage;
    Sources m_sources;
    std::function<QString()> m_baseURL;
    Now m_now;
    // account → when Notion was connected.
    std::map<QString, QString> m_connected;
    std::set<QString> m_waiting;
    // state → account, for connections under way.
    std::map<QString, QString> m_pending;
};

} // namespace sorvel::devserver
