/*
 * Answers for an account's plan, with its limits and usage, and for its integrations. Plan figures
 * are put together on each request from the usage meter and the source count. Connecting Notion
 * takes two steps: answer() hands out a link with a fresh state kept in m_pending, and page(),
 * which is given no account, finds the account by that state and records the connection.
 * Connections and the waiting list are saved; open links are not.
 */
#include "PlanDesk.h"

#include "ServerDoubles/JsonAnswer.h"

#include <QDateTime>
#include <QUrlQuery>
#include <QUuid>

namespace sorvel::devserver {
namespace {

using nlohmann::json;
namespace A = doubles::JsonAnswer;

constexpr qint64 freeSources = 50;

// The title also serves as the description.
json catalogue(const char* code, const char* title, const char* subtitle, json features, json limits) {
    return json{{"code", code},
                {"title", title},
                {"subtitle", subtitle},
                {"description", title},
                {"features", std::move(features)},
                {"limits", std::move(limits)}};
}

} // namespace

PlanDesk::PlanDesk(doubles::UsageMeter& usage, Sources sources, std::function<QString()> baseURL, Now now)
    : m_usage(usage)
    , m_sources(std::move(sources))
    , m_baseURL(std::move(baseURL))
    , m_now(std::move(now)) {}

// The query figures come from the meter's "session" part, so that part has to hold limit, used and
// resets_at. They are read as doubles and cut to whole numbers: 12.7 used is shown as 12.
json PlanDesk::plan(const QString& account) const {
    const json report = m_usage.report(account);
    const json& session = report["session"];
    const json limits{
        {"sources", freeSources},       {"queries_per_day_limit", qint64(session["limit"].get<double>())},
        {"message_chars_limit", 4000},  {"meeting_recording_allowed", true},
        {"graph_delete_allowed", true}, {"share_ai_prompt_allowed", false},
        {"active_shares_limit", 10}};
    const json free =
        catalogue("free", "Бесплатный", "Для знакомства", {"50 источников", "Вопросы каждый день"}, limits);
    const json premium = catalogue("premium", "Премиум", "Без ограничений", {"Источники без ограничений"},
                                   {{"sources", -1}, {"queries_per_day_limit", -1}});
    // The same limits object appears at the top level and inside the free plan, so the two cannot
    // differ.
    return json{{"plan", "free"},
                {"limits", limits},
                {"usage",
                 {{"sources_used", m_sources(account)},
                  {"queries_today", qint64(session["used"].get<double>())},
                  {"queries_reset_at", session["resets_at"]}}},
                {"current_plan", free},
                {"available_plans", {free, premium}}};
}

std::optional<doubles::HttpResponse> PlanDesk::answer(const doubles::HttpRequest& request,
                                                      const QByteArray& path, const QString& account) {
    if (path == "/api/billing/plan") {
        if (request.method != "GET") return A::detail(405, "Method not allowed");
        return A::of(plan(account));
    }
    if (path == "/api/integrations") {
        if (request.method != "GET") return A::detail(405, "Method not allowed");
        json notion{{"provider", "notion"}, {"status", "disconnected"}};
        // connected_at is present only for a connected account; otherwise the entry has just
        // provider and status.
        if (const auto found = m_connected.find(account); found != m_connected.end())
            notion = {{"provider", "notion"},
                      {"status", "connected"},
                      {"connected_at", found->second.toStdString()}};
        return A::of(json{{"items", {notion, {{"provider", "telegram"}, {"status", "soon"}}}}});
    }
    static const QByteArray root = "/api/integrations/";
    // No value leaves the path to the caller. From here on each path gets a response.
    if (!path.startsWith(root)) return std::nullopt;
    // "/api/integrations/notion/connect" gives "notion" and "connect". A path of another shape is
    // 404 before the method is looked at, while an unknown provider is noticed only for a POST.
    const QList<QByteArray> rest = path.mid(root.size()).split('/');
    if (rest.size() != 2) return A::detail(404, "Not found");
    if (request.method != "POST") return A::detail(405, "Method not allowed");
    const QByteArray provider = rest[0];
    if (provider != "notion" && provider != "telegram") return A::detail(404, "Unknown provider");
    if (rest[1] == "connect") {
        if (provider != "notion") return A::detail(409, "This provider cannot be connected yet.");
        // A new state is made on each call and earlier ones stay valid, so an account that asks
        // twice has two working links until they are opened.
        const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_pending[state] = account;
        return A::of(json{
            {"oauth_url", (m_baseURL() + QStringLiteral("/oauth/notion?state=") + state).toStdString()}});
    }
    if (rest[1] == "waitlist") {
        if (provider != "telegram") return A::detail(409, "This provider can be connected already.");
        const auto body = A::objectBody(request);
        // The email has to be there, but only the account is kept.
        if (!body || !A::text(*body, "email")) return A::detail(422, "email is required");
        m_waiting.insert(account);
        return A::of(json{{"provider", "telegram"}, {"status", "waiting"}});
    }
    return A::detail(404, "Not found");
}

std::optional<doubles::HttpResponse> PlanDesk::page(const doubles::HttpRequest& request) {
    if (request.method != "GET" || request.path() != "/oauth/notion") return std::nullopt;
    const QString state =
        QUrlQuery(QString::fromUtf8(request.query())).queryItemValue(QStringLiteral("state"));
    // The state is the sole tie between the browser's request and an account. One that is unknown
    // or already used gets the 404 page.
    const auto pending = m_pending.find(state);
    if (pending == m_pending.end())
        return doubles::HttpResponse::text("Ссылка подключения устарела.", 404, "text/plain; charset=utf-8");
    // The account is read from the entry before erase() makes the iterator invalid. The clock
    // counts milliseconds and the text whole seconds: 1500 becomes 1970-01-01T00:00:01Z.
    m_connected[pending->second] = QDateTime::fromMSecsSinceEpoch(m_now(), Qt::UTC).toString(Qt::ISODate);
    // Erasing the entry makes the link work once; opening it again gives 404.
    m_pending.erase(pending);
    return doubles::HttpResponse::text("Notion подключён. Можно вернуться в приложение.", 200,
                                       "text/plain; charset=utf-8");
}

// m_pending is left out, so a link handed out before a restart is unknown afterwards and the
// account has to ask for a new one.
json PlanDesk::save() const {
    json connected = json::object();
    for (const auto& [account, at] : m_connected)
        connected[account.toStdString()] = at.toStdString();
    json waiting = json::array();
    for (const QString& account : m_waiting)
        waiting.push_back(account.toStdString());
    return json{{"connected", connected}, {"waiting", waiting}};
}

// Replaces connections and waiting accounts, with a missing key read as empty. Links still pending
// in this object are not touched.
void PlanDesk::restore(const json& state) {
    m_connected.clear();
    m_waiting.clear();
    // Needs a local, since items() only refers to its object. The loop over "waiting" below can
    // take the temporary directly, because a range-for keeps its own range alive.
    const json connected = state.value("connected", json::object());
    for (const auto& [account, at] : connected.items())
        m_connected[QString::fromStdString(account)] = QString::fromStdString(at.get<std::string>());
    for (const json& account : state.value("waiting", json::array()))
        m_waiting.insert(QString::fromStdString(account.get<std::string>()));
}

} // namespace sorvel::devserver
