/*
 * Keeps the connections of accounts to the memory endpoint, both issued keys and browsers let in
 * by a link. answer() serves an account's own requests to list, issue, revoke and make links;
 * site() serves requests that bring no account, where a bearer token or a link code finds it. Both
 * work on m_connections, so a key from issue() is counted by call() until revoke() marks it. In
 * each connection, item is the JSON shown to clients, with the token held beside it so that list()
 * does not give it out.
 */
#include "ConnectionBoard.h"

#include "ServerDoubles/JsonAnswer.h"

#include <QRandomGenerator>

namespace sorvel::devserver {
namespace {

using nlohmann::json;
namespace A = doubles::JsonAnswer;

const QByteArray listPath = "/api/integrations/connections";
// Both the real lifetime of a link and the expires_in told to the client.
constexpr qint64 linkSeconds = 600;

// Gives two characters for each byte, so 24 bytes make 48. The buffer may start uninitialised
// because generate() overwrites all of it.
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toHex());
}

// Both arguments go into the page as markup, without escaping, so they have to be fixed text.
QByteArray connectionPage(const QByteArray& title, const QByteArray& content) {
    return "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body>" + content + "</body></html>";
}

} // namespace

// site is called whenever an address is built, so it must hold a callable and may return another
// value later. An empty now means the system clock.
ConnectionBoard::ConnectionBoard(std::function<QString()> site, std::function<QDateTime()> now)
    : m_site(std::move(site))
    , m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); }) {}

QString ConnectionBoard::stamp() const {
    return m_now().toUTC().toString(Qt::ISODate);
}

QString ConnectionBoard::endpoint() const {
    return m_site() + QStringLiteral("/mcp");
}

std::optional<doubles::HttpResponse> ConnectionBoard::answer(const doubles::HttpRequest& request,
                                                             const QByteArray& path, const QString& account) {
    if (path == browserLinkPath) {
        if (request.method != "POST") return A::detail(405, "Method not allowed");
        return link(request, account);
    }
    if (path == listPath) {
        if (request.method == "GET") return list(account);
        if (request.method == "POST") return issue(request, account);
        return A::detail(405, "Method not allowed");
    }
    // The added slash keeps out paths that merely begin with the same letters; they are left to
    // other handlers.
    if (!path.startsWith(listPath + '/')) return std::nullopt;
    if (request.method != "DELETE") return A::detail(405, "Method not allowed");
    return revoke(QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(listPath.size() + 1))), account);
}

// Revoked connections are listed too, with their status. Items come in the order of their ids.
doubles::HttpResponse ConnectionBoard::list(const QString& account) const {
    json items = json::array();
    for (const auto& [id, connection] : m_connections)
        if (connection.account == account) items.push_back(connection.item);
    return A::of(json{{"items", std::move(items)}, {"mcp_endpoint", endpoint().toStdString()}});
}

// Completes an item with the fields both kinds share, stores it and returns a copy; later changes
// to the stored item do not reach that copy.
json ConnectionBoard::made(const QString& account, json item, QString token) {
    // Fixed width, so the map's order is the order made.
    const QString id = QStringLiteral("%1").arg(m_next++, 6, 10, QLatin1Char('0'));
    item["id"] = id.toStdString();
    item["created_at"] = stamp().toStdString();
    // Null stands for "has not happened", and revoke() and call() test revoked_at for exactly
    // that.
    for (const char* key : {"last_used_at", "last_tool_at", "revoked_at", "expires_at"})
        item[key] = nullptr;
    item["tool_calls"] = 0;
    item["status"] = "active";
    m_connections[id] = Connection{account, item, std::move(token)};
    return item;
}

doubles::HttpResponse ConnectionBoard::issue(const doubles::HttpRequest& request, const QString& account) {
    const std::optional<json> body = A::objectBody(request);
    if (!body) return A::detail(400, "body must be a JSON object");
    const std::optional<QString> client = A::text(*body, "client");
    const std::optional<QString> name = A::text(*body, "name");
    const std::optional<QString> device = A::text(*body, "device");
    // client must have text, while name and device may be empty but have to be present.
    if (!client || client->isEmpty() || !name || !device)
        return A::detail(400, "client, name and device must be strings");
    // The answer to this request is the one place where the token is handed out, so a client has
    // to keep it.
    const QString token = QStringLiteral("sk-dev-") + randomHex(24);
    const json item = made(account,
                           json{{"client_id", (QStringLiteral("key:") + *client).toStdString()},
                                {"client_name", name->toStdString()},
                                {"device", device->toStdString()},
                                {"scopes", json::array({"memory:read"})},
                                {"kind", "key"}},
                           token);
    return A::of(json{{"connection", item},
                      {"token", token.toStdString()},
                      {"headers", json{{"Authorization", ("Bearer " + token).toStdString()}}},
                      {"mcp_endpoint", endpoint().toStdString()}},
                 201);
}

doubles::HttpResponse ConnectionBoard::revoke(const QString& id, const QString& account) {
    const auto found = m_connections.find(id);
    // An unknown id and one of another account give the same answer, so a caller cannot tell them
    // apart.
    if (found == m_connections.end() || found->second.account != account) return A::detail(404, "Not found");
    json& item = found->second.item;
    // Revoking again keeps the first time and still answers 204. The connection stays in the map,
    // marked as revoked.
    if (item["revoked_at"].is_null()) item["revoked_at"] = stamp().toStdString();
    item["status"] = "revoked";
    return doubles::HttpResponse::empty(204);
}

doubles::HttpResponse ConnectionBoard::link(const doubles::HttpRequest& request, const QString& account) {
    const std::optional<json> body = A::objectBody(request);
    if (!body || !A::text(*body, "next")) return A::detail(400, "next must be a string");
    const QString code = randomHex(16);
    // The expiry comes from m_now, as does the check in openLink(), so a clock passed to the
    // constructor governs both.
    m_links[code] = Link{account, m_now().addSecs(linkSeconds)};
    return A::of(json{{"url", (m_site() + QStringLiteral("/mcp/link/") + code).toStdString()},
                      {"expires_in", linkSeconds}});
}

std::optional<doubles::HttpResponse> ConnectionBoard::site(const doubles::HttpRequest& request) {
    const QByteArray path = request.path();
    if (path == "/mcp") return call(request);
    // 10 is the length of "/mcp/link/", so the rest of the path is the code.
    if (path.startsWith("/mcp/link/") && request.method == "GET")
        return openLink(QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(10))));
    return std::nullopt;
}

// A link opens once, within its time: the browser is let into the account.
doubles::HttpResponse ConnectionBoard::openLink(const QString& code) {
    const auto found = m_links.find(code);
    // The end is exclusive: a link made at 12:00:00 is already too old at 12:10:00. A link found
    // expired is removed here, and an unknown code gets the same page.
    if (found == m_links.end() || found->second.expires <= m_now()) {
        if (found != m_links.end()) m_links.erase(found);
        return doubles::HttpResponse::text(
            connectionPage("Ссылка устарела", "<p>Эта ссылка уже открывалась или её срок вышел.</p>"), 404,
            "text/html; charset=utf-8");
    }
    // Copied before the erase, which destroys the entry that found points to.
    const QString account = found->second.account;
    m_links.erase(found);
    // The empty token means that this connection cannot be used as a key; call() passes over it.
    made(account,
         json{{"client_id", "browser"},
              {"client_name", "Браузер"},
              {"scopes", json::array({"memory:read", "memory:append"})},
              {"kind", "browser"}},
         {});
    return doubles::HttpResponse::text(
        connectionPage("Вход выполнен", "<p>Браузер вошёл в SORVEL. Адрес памяти - в буфере обмена.</p>"), 200,
        "text/html; charset=utf-8");
}

// What the memory server stands in for: any POST with a live key is one tool call, answered with
// an empty JSON-RPC result for the request's id.
doubles::HttpResponse ConnectionBoard::call(const doubles::HttpRequest& request) {
    if (request.method != "POST") return A::detail(405, "Method not allowed");
    const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
    if (!authorization.startsWith("Bearer ")) return A::detail(401, "Authentication required");
    const QString token = QString::fromUtf8(authorization.mid(7));
    for (auto& [id, connection] : m_connections) {
        // Without the test for an empty token, a header of "Bearer " with nothing behind it would
        // match a browser's connection.
        if (connection.token.isEmpty() || connection.token != token) continue;
        json& item = connection.item;
        // Leaves the loop for the closing 401, so a revoked key is answered like an unknown one
        // and its counters stay as they were.
        if (!item["revoked_at"].is_null()) break;
        // Counted before the body is read, so a call with a broken body counts as well.
        item["tool_calls"] = item["tool_calls"].get<qint64>() + 1;
        item["last_used_at"] = item["last_tool_at"] = stamp().toStdString();
        // With exceptions off, a body that does not parse gives a discarded value, which is no
        // object, and the answer carries a null id.
        const json rpc = json::parse(request.body.toStdString(), nullptr, false);
        const json requestID = rpc.is_object() && rpc.contains("id") ? rpc["id"] : json(nullptr);
        return A::of(json{{"jsonrpc", "2.0"}, {"id", requestID}, {"result", json::object()}});
    }
    return A::detail(401, "Authentication required");
}

// Tokens are saved so that issued keys still work after a restart. Open links are left out and end
// with the run.
json ConnectionBoard::save() const {
    json connections = json::array();
    for (const auto& [id, connection] : m_connections)
        connections.push_back({{"account", connection.account.toStdString()},
                               {"item", connection.item},
                               {"token", connection.token.toStdString()}});
    return json{{"connections", std::move(connections)}, {"next", m_next}};
}

void ConnectionBoard::restore(const json& state) {
    m_connections.clear();
    m_links.clear();
    // Continues the numbering; starting at 1 again would let a new connection replace a restored
    // one with the same id.
    m_next = state.value("next", qint64(1));
    // account, item and the item's id are required, since at() throws when one is missing; a
    // missing token is read as empty.
    for (const json& kept : state.value("connections", json::array())) {
        Connection connection{QString::fromStdString(kept.at("account").get<std::string>()), kept.at("item"),
                              QString::fromStdString(kept.value("token", std::string()))};
        // The key is read from the item before its contents move: std::move is only a cast, and
        // the assignment runs after the lookup.
        m_connections[QString::fromStdString(connection.item.at("id").get<std::string>())] =
            std::move(connection);
    }
}

} // namespace sorvel::devserver
