#pragma once

#include "ServerDoubles/HttpMessages.h"
#include "ServerDoubles/IdentityEndpoints.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace sorvel::devserver {

// The admin family ("/api/admin/..."): the overview counted from the server's own state, the
// accounts of its identity service ("users", with "limit" and "q"), the audit log of what it saw
// (sign-ins, codes sent, admin grants) and the report of its transcription queue, whose worker is
// the summariser that works by rules. Only the accounts granted at start are let in; every other
// account, and every path it does not serve, gets 403, so the right is the server's alone.
class AdminDesk {
public:
    using Accounts = std::function<QList<doubles::IdentityEndpoints::AccountView>()>;

    explicit AdminDesk(Accounts accounts, std::function<QDateTime()> now = {});

    // The accounts that are admins from now on (e-mails, compared folded); a grant the log has
    // not seen yet is logged.
    void grant(const QStringList& emails);
    void signedIn(const QString& email);
    void codeSent(const QString& email, const QString& purpose);
    // The rule-based worker finished a summary.
    void workDone();

    std::optional<doubles::HttpResponse> answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                const QString& account);

    [[nodiscard]] nlohmann::json save() const;
    void restore(const nlohmann::json& state);

    static constexpr const char* workerID = "sorvel-dev-rules";
    static constexpr const char* plan = "free";

private:
    struct Event {
        qint64 id = 0;
        QString actor;
        QString action;
        QString objectType;
        QString objectID;
        nlohmann::json metadata = nlohmann::json::object();
        QDateTime at;
    };

    void record(const QString& actor, const QString& action, const QString& objectType, const QString& objectID,
                nlohmann::json metadata);
    [[nodiscard]] bool isAdmin(const QString& email) const;
    [[nodiscard]] nlohmann::json overview() const;
    [[nodiscard]] nlohmann::json users(const QByteArray& query) const;
    [[nodiscard]] nlohmann::json auditLog(const QByteArray& query) const;
    [[nodiscard]] nlohmann::json queue() const;

    Accounts m_accounts;
    std::function<QDateTime()> m_now;
    QDateTime m_started;
    QSet<QString> m_admins;
    // Kept with the state: a grant is logged once, not at every start.
    QSet<QString> m_logged;
    std::vector<Event> m_events;
    qint64 m_serial = 0;
    // By folded e-mail: when the server first saw the account, and its last sign-in.
    std::map<QString, QDateTime> m_firstSeen;
    std::map<QString, QDateTime> m_lastLogin;
    std::optional<QDateTime> m_lastSuccess;
};

} // namespace sorvel::devserver
