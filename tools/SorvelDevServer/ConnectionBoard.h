#pragma once

#include "ServerDoubles/HttpMessages.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::devserver {

// The account's connections of outside assistants: "/api/integrations/connections" (list, a key
// issued, a revoke) and "/api/auth/browser-link" below the base; on the site, the link's page
// "/mcp/link/<code>", which makes a browser connection, and the memory server "/mcp", which
// counts a POST carrying a live key into the connection's calls.
class ConnectionBoard {
public:
    // The client folds "/api" into the base, so "/api/auth/browser-link" arrives as the identity
    // family's "/auth/browser-link".
    static constexpr const char* browserLinkPath = "/auth/browser-link";

    // The site the endpoint and the links are addressed on ("http://127.0.0.1:<port>").
    explicit ConnectionBoard(std::function<QString()> site, std::function<QDateTime()> now = {});

    std::optional<doubles::HttpResponse> answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                const QString& account);
    // "/mcp" and "/mcp/link/<code>"; nothing for any other path.
    std::optional<doubles::HttpResponse> site(const doubles::HttpRequest& request);

    [[nodiscard]] nlohmann::json save() const;
    void restore(const nlohmann::json& state);

private:
    struct Connection {
        QString account;
        // The item as listed, "id" included.
        nlohmann::json item;
        // Only for key connections.
        QString token;
    };
    struct Link {
        QString account;
        QDateTime expires;
    };

    doubles::HttpResponse list(const QString& account) const;
    doubles::HttpResponse issue(const doubles::HttpRequest& request, const QString& account);
    doubles::HttpResponse revoke(const QString& id, const QString& account);
    doubles::HttpResponse link(const doubles::HttpRequest& request, const QString& account);
    doubles::HttpResponse openLink(const QString& code);
    doubles::HttpResponse call(const doubles::HttpRequest& request);
    nlohmann::json made(const QString& account, nlohmann::json item, QString token);
    [[nodiscard]] QString stamp() const;
    [[nodiscard]] QString endpoint() const;

    std::function<QString()> m_site;
    std::function<QDateTime()> m_now;
    // By id, in the order made (ids grow).
    std::map<QString, Connection> m_connections;
    std::map<QString, Link> m_links;
    qint64 m_next = 1;
};

} // namespace sorvel::devserver
