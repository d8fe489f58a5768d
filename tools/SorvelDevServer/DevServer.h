#pragma once

#include "AgentTurnDesk.h"
#include "AdminDesk.h"
#include "CalendarServer.h"
#include "ConnectionBoard.h"
#include "GoogleServer.h"
#include "KnowledgeBase.h"
#include "ModelMirror.h"
#include "NotificationBoard.h"
#include "RequestLog.h"
#include "ShareBoard.h"
#include "SyncLog.h"
#include "ServerDoubles/HttpListener.h"
#include "ServerDoubles/IdentityEndpoints.h"
#include "ServerDoubles/MeetingsServerDouble.h"
#include "ServerDoubles/MemoryServerDouble.h"
#include "ServerDoubles/UsageMeter.h"

#include <QLockFile>
#include <map>
#include <memory>

namespace sorvel::devserver {

// The product's server for one developer's machine: identity, usage limits, the journal upload,
// the meetings family, the AI memory with its queue, chats, a summariser that works by rules,
// share links and their public pages, outside assistants' connections with the MCP stand-in, news,
// notifications with their live stream, the change log of shares, knowledge graphs with their map,
// imports, the plan and integrations, and the model mirror on 127.0.0.1, with
// its state in a data folder of its own.
class DevServer {
public:
    // A family of endpoints below the base ("/api/..."), asked for each request that carries a
    // current access token and that no family before it answered; account is the signed-in e-mail.
    using Route = std::function<std::optional<HttpResponse>(const HttpRequest& request,
                                                            const QByteArray& path, const QString& account)>;

    struct Options {
        quint16 port = 0;
        QString dataDirectory;
        QString fixturesDirectory;
        std::optional<QString> modelsDirectory;
        // The accounts the admin family lets in, by e-mail.
        QStringList admins;
        // Where codes go instead of e-mail, and where each request's line goes.
        std::function<void(const QString&)> console;
        // Asked first for every request: the update feed and its package.
        std::function<std::optional<HttpResponse>(const HttpRequest&)> updates;
    };

    explicit DevServer(Options options);
    ~DevServer();

    // Takes the data folder, restores the state, builds the mirror and listens; std::runtime_error
    // saying why when it cannot (the port taken, the folder in use, a broken state file).
    void start();
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] QString baseURL() const;
    [[nodiscard]] QStringList mirrorModels() const { return m_mirror.describe(); }

    // The meetings and summary families ("/api/meetings...", "/api/summarize") are mounted from the
    // start; work the server meters takes its credits from usage() first, so "/api/limits" counts
    // it.
    void mount(Route route) { m_routes.append(std::move(route)); }
    [[nodiscard]] doubles::UsageMeter& usage() { return m_usage; }
    // The account's change log ("/api/sync"), for families mounted later to log their changes.
    [[nodiscard]] SyncLog& syncLog() { return m_sync; }

private:
    HttpResponse answer(const HttpRequest& request);
    HttpResponse answerBelowBase(const HttpRequest& request, const QByteArray& path);
    std::optional<HttpResponse> summarize(const HttpRequest& request, const QByteArray& path,
                                          const QString& account);
    doubles::MeetingsServerDouble& meetingsOf(const QString& account);
    doubles::MemoryServerDouble& memoryOf(const QString& account);
    void restoreState();
    void saveState();

    Options m_options;
    std::unique_ptr<QLockFile> m_lock;
    doubles::IdentityEndpoints m_identity;
    doubles::UsageMeter m_usage;
    // Each account sees its own meetings.
    std::map<QString, std::unique_ptr<doubles::MeetingsServerDouble>> m_meetings;
    // And its own memory, share links and chats.
    std::map<QString, std::unique_ptr<doubles::MemoryServerDouble>> m_memory;
    ModelMirror m_mirror;
    CalendarServer m_calendars;
    GoogleServer m_google;
    RequestLog m_log;
    ShareBoard m_shares;
    ConnectionBoard m_connections;
    NotificationBoard m_notifications;
    SyncLog m_sync;
    AgentTurnDesk m_agentTurns;
    AdminDesk m_admin;
    KnowledgeBase m_knowledge;
    QList<Route> m_routes;
    std::unique_ptr<doubles::HttpListener> m_listener;
};

} // namespace sorvel::devserver
