#pragma once

#include "ServerDoubles/HttpMessages.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::devserver {

// Public pages of records: "/api/shares" (create, revoke, the account's own list), a guest's
// opening ("/api/public/shares/<slug>") and the guest's incoming list ("/api/shares/incoming") below
// the base, and the page itself at "/s/<slug>" on the site, which asks for the code when the page has one
// and answers 404 once the page is revoked or its days are over.
class ShareBoard {
public:
    // The site pages are addressed on ("http://127.0.0.1:<port>"), asked when a page is made.
    explicit ShareBoard(std::function<QString()> site, std::function<QDateTime()> now = {});

    std::optional<doubles::HttpResponse> answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                const QString& account);
    // The public page, for any request whose path starts with "/s/".
    std::optional<doubles::HttpResponse> page(const doubles::HttpRequest& request) const;

    // Told after a page is made or closed: the account and the page's slug.
    std::function<void(const QString& account, const QString& slug, bool created)> changed;

    [[nodiscard]] nlohmann::json save() const;
    void restore(const nlohmann::json& state);

private:
    struct Share {
        QString account;
        nlohmann::json body;
        std::optional<QString> password;
        std::optional<QDateTime> expires;
        QDateTime created;
        bool revoked = false;
        // How often the page was opened with what it shows (the owner's list says so).
        mutable int views = 0;
    };

    doubles::HttpResponse create(const doubles::HttpRequest& request, const QString& account);
    // A signed-in guest opens a page: its view, and the page joins the guest's incoming list.
    doubles::HttpResponse open(const doubles::HttpRequest& request, const QString& slug, const QString& account);
    doubles::HttpResponse incoming(const QString& account) const;
    [[nodiscard]] nlohmann::json view(const QString& slug, bool withCode) const;

    std::function<QString()> m_site;
    std::function<QDateTime()> m_now;
    std::map<QString, Share> m_shares;
    // Per guest account: slug → {"opened_at", "last_accessed_at"}.
    std::map<QString, nlohmann::json> m_opened;
};

} // namespace sorvel::devserver
