/*
 * Starts a local HTTP server, passes each request along a fixed chain of handlers and keeps their
 * state in one JSON file. The constructor mounts the account families as routes; start() locks the
 * data folder, restores the state and only then listens. answer() tries the handlers that need no
 * account lookup here, then answerBelowBase() finds the account and asks the routes in mounted
 * order until one answers. Meetings and memory have one store per account, made on first use and
 * shared by the routes, the restore and the save.
 */
#include "DevServer.h"

#include "MeetingChanges.h"
#include "NewsDesk.h"

#include "ServerDoubles/DiagnosticsEvents.h"
#include "ServerDoubles/JsonAnswer.h"
#include "ServerDoubles/SummarizeServerDouble.h"
#include "ServerDoubles/SummaryRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>
#include <stdexcept>

namespace sorvel::devserver {
namespace {

using nlohmann::json;
namespace A = doubles::JsonAnswer;

// A summary's transcript is the largest body the application sends.
constexpr doubles::HttpLimits limits{32 * 1024, 16 * 1024 * 1024};

// What a summary costs: a credit for every started 10,000 characters of transcript.
double summaryCredits(const QString& text) {
    // Rounds up by adding 9,999 before the integer division: 10,000 characters give 19,999 /
    // 10,000 = 1 credit, 10,001 give 2. An empty text would give 0, so the maximum keeps the price
    // at one credit or more.
    return double(std::max<qsizetype>(1, (text.size() + 9999) / 10000));
}

// A memory chat question costs one credit.
constexpr double questionCredits = 1;

// POST "/api/chats/<id>/messages".
bool isQuestion(const HttpRequest& request, const QByteArray& path) {
    if (request.method != "POST") return false;
    // The leading slash makes the first part empty, so "/api/chats/7/messages" splits into "",
    // "api", "chats", "7" and "messages". A trailing slash would add a sixth part and the path
    // would not match.
    const QList<QByteArray> parts = path.split('/');
    return parts.size() == 5 && parts[1] == "api" && parts[2] == "chats" && !parts[3].isEmpty() &&
           parts[4] == "messages";
}

QString folded(const QString& account) {
    return account.trimmed().toCaseFolded();
}

} // namespace

// Members are built in the order the header declares them, so m_options is filled before the
// mirror and the log read it, and m_usage exists before m_knowledge takes it. The lambdas ask for
// the base address when called, as the port is unknown until start() listens.
DevServer::DevServer(Options options)
    : m_options(std::move(options))
    , m_identity(doubles::IdentityEndpoints::liveRules())
    , m_mirror(m_options.dataDirectory, m_options.fixturesDirectory, m_options.modelsDirectory)
    , m_log(m_options.console)
    , m_shares([this] { return baseURL(); })
    , m_connections([this] { return baseURL(); })
    , m_admin([this] { return m_identity.accounts(); })
    , m_knowledge(
          m_usage, [this](const QString& account) { return memoryOf(account).save().at("sources"); },
          [this] { return baseURL(); }) {
    // The code reaches the developer through the log, while the admin desk is told only the
    // address and the purpose.
    m_identity.onMail([this](const doubles::IdentityEndpoints::Mail& mail) {
        m_log.note(QStringLiteral("mail to %1: %2 code %3").arg(mail.email, mail.purpose, mail.code));
        m_admin.codeSent(mail.email, mail.purpose);
    });
    m_identity.onSignIn([this](const QString& email) { m_admin.signedIn(email); });
    // Mounting order decides who answers: the first route to return a response ends the search, so
    // a family that claims a broad prefix has to come after the narrower ones inside it.
    mount([this](const HttpRequest& request, const QByteArray& path, const QString& account) {
        return m_admin.answer(request, path, account);
    });
    mount([this](const HttpRequest& request, const QByteArray& path, const QString& account) {
        return summarize(request, path, account);
    });
    // Before the knowledge base, whose integrations answer every other path below "/api/integrations/".
    mount([this](const HttpRequest& request, const QByteArray& path, const QString& account) {
        return m_connections.answer(request, path, account);
    });
    // Before the meetings, whose graph picker then lists the account's own graphs.
    mount([this](const HttpRequest& request, const QByteArray& path, const QString& account) {
        return m_knowledge.answer(request, path, account);
    });
    mount([this](const HttpRequest& request, const QByteArray& path, const QString& account) {
        // The change is worked out from the finished answer as well as the request, so the store
        // has to reply first; a request it passes on records nothing.
        auto answer = meetingsOf(account).answer(request, path);
        // The list's live sync hears of every meeting a request changed.
        if (answer)
            if (const auto change = meetingChangeOf(request, path, *answer))
                m_sync.record(account, change->type, QStringLiteral("meeting"), change->entityID, json::object());
        return answer;
    });
    mount([this](const HttpRequest& request, const QByteArray& path, const QString& account) {
        return m_shares.answer(request, path, account);
    });
    mount([this](const HttpRequest& request, const QByteArray& path, const QString& account) {
        // A question is AI work: past the plan's allowance it is refused with the meter's status.
        if (isQuestion(request, path))
            if (auto refused = m_usage.charge(account, questionCredits)) return std::optional(*refused);
        // Reached by requests that are not questions and by questions whose credit was taken,
        // since charge() returns a response only when it refuses.
        return memoryOf(account).answer(request, path);
    });
    mount([this](const HttpRequest& request, const QByteArray& path, const QString& account) {
        return m_notifications.answer(request, path, account);
    });
    mount([this](const HttpRequest& request, const QByteArray& path, const QString& account) {
        return m_sync.answer(request, path, account);
    });
    mount([this](const HttpRequest& request, const QByteArray& path, const QString& account) {
        return m_agentTurns.answer(request, path, account);
    });
    // A new link and a revoked one both enter the change log, but only a new one goes on to post a
    // notification.
    m_shares.changed = [this](const QString& account, const QString& slug, bool created) {
        m_sync.record(account, created ? QStringLiteral("share.created") : QStringLiteral("share.revoked"),
                      QStringLiteral("share"), slug, json{{"slug", slug.toStdString()}});
        if (!created) return;
        m_notifications.post(account, QStringLiteral("share_created"), QStringLiteral("Публичная ссылка создана"),
                             QStringLiteral("Страница открывается по адресу /s/") + slug, json{{"slug", slug.toStdString()}});
    };
}

// Members go in reverse order of declaration, so the listener, declared last, is destroyed before
// the desks and stores that its callbacks reach through this. Keep it last in the header.
DevServer::~DevServer() = default;

// The order matters: the lock is held before the log and the state file are touched, the state is
// back before a request can change it, and the port is bound before the mirror is given its
// address.
void DevServer::start() {
    const QString data = m_options.dataDirectory;
    if (!QDir().mkpath(data)) throw std::runtime_error("cannot make the data folder " + data.toStdString());
    m_lock = std::make_unique<QLockFile>(data + QStringLiteral("/server.lock"));
    // Zero turns off the judgement by age. With Qt's default of 30 seconds, a second server could
    // take the lock of one that had simply been running longer than that.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString application;
        // Names the holder for the message; if the lock file cannot be read, pid stays 0.
        m_lock->getLockInfo(&pid, &host, &application);
        throw std::runtime_error("the data folder " + data.toStdString() +
                                 " is in use by another server (pid " + std::to_string(pid) + ")");
    }
    m_log.open(data + QStringLiteral("/server.log"));
    restoreState();
    // Granted after the restore, so the admins named in the options are applied on top of the
    // admin state read from the file.
    m_admin.grant(m_options.admins);

    doubles::HttpServerEvents events;
    events.answer = [this](const HttpRequest& request) {
        QElapsedTimer timer;
        timer.start();
        HttpResponse response;
        // An exception from a handler skips whatever was left of answer(), a pending save
        // included. The log gets the reason, the client only a plain 500.
        try {
            response = answer(request);
        } catch (const std::exception& error) {
            // As a real server would: the request fails, the server goes on.
            m_log.note(QStringLiteral("internal error: %1").arg(QString::fromUtf8(error.what())));
            response = A::detail(500, "Internal server error");
        }
        // Stands after the catch, so failed requests get their line too. The time is passed in
        // microseconds: 2,500,000 ns become 2500.
        m_log.request(request.method, request.path(), response.status, timer.nsecsElapsed() / 1000);
        return response;
    };
    // Only a status and a reason arrive here, no request, so the log line has an empty method and
    // the reason in parentheses where the path would be.
    events.refuse = [this](int status, const QByteArray& reason) {
        m_log.request({}, "(" + reason + ")", status, 0);
        return A::of(json{{"detail", reason.toStdString()}}, status);
    };
    m_listener = std::make_unique<doubles::HttpListener>(std::move(events), limits);
    if (!m_listener->listenOnLoopback(m_options.port)) {
        const std::string port = "port " + std::to_string(m_options.port) + " on 127.0.0.1";
        const std::string why = " (" + m_listener->errorString().toStdString() + ")";
        if (m_listener->serverError() == QAbstractSocket::AddressInUseError)
            throw std::runtime_error(port + " is taken" + why);
        throw std::runtime_error("cannot listen on " + port + why);
    }
    // Has to follow the listening: before it baseURL() would give port 0.
    m_mirror.build(baseURL());
}

quint16 DevServer::port() const {
    return m_listener ? m_listener->serverPort() : 0;
}

QString DevServer::baseURL() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

// The first handler to answer wins, and those above the base path run without an account lookup
// here. Only two places save: after the connections' site pages, whatever the method, and after a
// request below the base that was not a GET.
HttpResponse DevServer::answer(const HttpRequest& request) {
    if (m_options.updates)
        if (auto update = m_options.updates(request)) return *update;
    if (auto mirrored = m_mirror.answer(request)) return *mirrored;
    if (auto calendars = m_calendars.answer(request)) return *calendars;
    if (auto google = m_google.answer(request)) return *google;
    if (request.method == "GET")
        if (auto page = m_shares.page(request)) return *page;
    // The MCP stand-in and the browser link's page change the connections.
    if (auto connections = m_connections.site(request)) {
        saveState();
        return *connections;
    }
    if (auto page = m_knowledge.page(request)) return *page;
    const std::optional<QByteArray> path = A::pathBelowBase(request);
    if (!path) return A::detail(404, "Not found");
    HttpResponse response = answerBelowBase(request, *path);
    // A 4xx answer is saved as well; only server errors are left out. A GET below the base is
    // taken to change nothing that must be kept at once.
    if (request.method != "GET" && response.status < 500) saveState();
    return response;
}

// What stands above the account check is open to callers without a token: identity, diagnostics,
// which is merely told whether there is an account, and news. Everything below it can rely on a
// signed-in account.
HttpResponse DevServer::answerBelowBase(const HttpRequest& request, const QByteArray& path) {
    if (auto identity = m_identity.answer(path, request)) return *identity;
    const std::optional<QString> account = m_identity.bearerAccount(request);
    if (path == doubles::DiagnosticsEvents::path)
        return doubles::DiagnosticsEvents::answer(request, account.has_value());
    // Unknown identity paths end here with 404, with or without a token. The browser link shares
    // their prefix but belongs to a route, so it is let through.
    if (path.startsWith("/auth/") && path != ConnectionBoard::browserLinkPath) return A::detail(404, "Not found");
    if (auto news = NewsDesk::answer(request, path)) return *news;
    if (!account) return A::detail(401, "Authentication required");
    if (path == "/api/limits") {
        if (request.method != "GET") return A::detail(405, "Method not allowed");
        return A::of(m_usage.report(*account));
    }
    for (const Route& route : m_routes)
        if (auto answered = route(request, path, *account)) return std::move(*answered);
    return A::detail(404, "Not found");
}

std::optional<HttpResponse> DevServer::summarize(const HttpRequest& request, const QByteArray& path,
                                                 const QString& account) {
    using doubles::SummarizeServerDouble;
    if (path != SummarizeServerDouble::path) return std::nullopt;
    const auto read = SummarizeServerDouble::readRequest(request);
    // An unreadable request leaves before the charge, so it costs nothing.
    if (const auto* refusal = std::get_if<HttpResponse>(&read)) return *refusal;
    const json& body = std::get<json>(read);
    const QString text = QString::fromStdString(body["text"].get<std::string>());
    const QString title = QString::fromStdString(body["title"].get<std::string>());
    if (auto refused = m_usage.charge(account, summaryCredits(text))) return *refused;
    const json result = doubles::SummaryRules::result(title, text);
    // Counted only for a summary that was made; refused requests have returned by now.
    m_admin.workDone();
    return HttpResponse::json(SummarizeServerDouble::answerBody(
        result, doubles::SummaryRules::tokens(text, result), "sorvel-dev-rules"));
}

doubles::MeetingsServerDouble& DevServer::meetingsOf(const QString& account) {
    // The map holds pointers, so a returned reference stays valid when other accounts are added.
    // The summariser is set at creation, which also covers stores first made by restoreState().
    auto& meetings = m_meetings[folded(account)];
    if (!meetings) {
        meetings = std::make_unique<doubles::MeetingsServerDouble>();
        meetings->setSummariser([](const QString& title, const QString& transcript) {
            json summary = doubles::SummaryRules::result(title, transcript);
            summary.erase("title");
            return summary;
        });
    }
    return *meetings;
}

doubles::MemoryServerDouble& DevServer::memoryOf(const QString& account) {
    // A mere lookup creates an empty store, even one by the knowledge base asking for sources, and
    // the next save writes it out.
    auto& memory = m_memory[folded(account)];
    if (!memory) memory = std::make_unique<doubles::MemoryServerDouble>();
    return *memory;
}

void DevServer::restoreState() {
    const QString path = m_options.dataDirectory + QStringLiteral("/state.json");
    QFile file(path);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    try {
        const json state = json::parse(file.readAll().toStdString());
        // The identity part is required: at() throws without it and the file is rejected. The
        // other parts default to an empty object, so a file lacking one of them still loads.
        m_identity.restore(state.at("identity"));
        m_usage.restore(state.value("usage", json::object()));
        // Named: the items of a temporary would outlive it in the loop.
        const json meetings = state.value("meetings", json::object());
        for (const auto& [account, kept] : meetings.items())
            meetingsOf(QString::fromStdString(account)).restore(kept);
        const json memory = state.value("memory", json::object());
        for (const auto& [account, kept] : memory.items())
            memoryOf(QString::fromStdString(account)).restore(kept);
        m_shares.restore(state.value("shares", json::object()));
        m_connections.restore(state.value("connections", json::object()));
        m_notifications.restore(state.value("notifications", json::object()));
        m_sync.restore(state.value("sync", json::object()));
        m_admin.restore(state.value("admin", json::object()));
        m_knowledge.restore(state.value("knowledge", json::object()));
    } catch (const json::exception& error) {
        // Never written over: the developer decides whether the accounts in it matter.
        throw std::runtime_error(path.toStdString() + " is not a state this server wrote (" + error.what() +
                                 "); move it away to start afresh");
    }
}

void DevServer::saveState() {
    const QString path = m_options.dataDirectory + QStringLiteral("/state.json");
    // QSaveFile writes to a temporary file and replaces the old one in commit(), so an interrupted
    // save leaves the previous state whole.
    QSaveFile file(path);
    json meetings = json::object();
    for (const auto& [account, store] : m_meetings)
        meetings[account.toStdString()] = store->save();
    json memory = json::object();
    for (const auto& [account, store] : m_memory)
        memory[account.toStdString()] = store->save();
    const QByteArray bytes = QByteArray::fromStdString(json{
        {"identity", m_identity.save()},
        {"usage", m_usage.save()},
        {"meetings", std::move(meetings)},
        {"memory", std::move(memory)},
        {"shares", m_shares.save()},
        {"connections", m_connections.save()},
        {"notifications", m_notifications.save()},
        {"sync", m_sync.save()},
        {"admin", m_admin.save()},
        {"knowledge", m_knowledge.save()}}.dump(1));
    const bool opened = file.open(QIODevice::WriteOnly);
    // Password and token digests are still the accounts' secrets.
    if (opened) file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The tests run left to right, so commit() is reached only when every byte was written. A
    // failure is logged and the request still succeeds; the state stays in memory and the next
    // save writes all of it again.
    if (!opened || file.write(bytes) != bytes.size() || !file.commit()) {
        m_log.note(QStringLiteral("could not save the state to %1: %2").arg(path, file.errorString()));
    }
}

} // namespace sorvel::devserver
