/*
 * Answers the admin paths from state held in memory. Accounts are fetched through a callback for
 * each overview or user list, while sign-ins, sent codes and grants are pushed in from outside and
 * collect in one event list. answer() checks the admin right before it looks at which path was
 * asked, so the private builders run for admins alone. save() leaves the admin set out, so grant()
 * has to be called again after each start, and after restore(): restoring replaces the event list,
 * and a grant logged earlier would vanish from it while still counting as logged.
 */
#include "AdminDesk.h"

#include "ServerDoubles/JsonAnswer.h"

#include <QUrlQuery>
#include <algorithm>

namespace sorvel::devserver {
namespace {

using nlohmann::json;
namespace A = doubles::JsonAnswer;

constexpr const char* prefix = "/api/admin/";
constexpr int defaultLimit = 50;
constexpr int largestLimit = 500;

// Gives the key for the admin set, the logged grants and both time maps. Lookups have to go
// through it, since spellings that differ only in case or outer blanks must meet in one entry.
QString foldedEmail(const QString& email) {
    return email.trimmed().toCaseFolded();
}

// Normalised to UTC with milliseconds, the form dateFrom() reads back: 14:00 at +03:00 is written
// as 11:00 with a Z.
std::string iso(const QDateTime& at) {
    return at.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

json isoOrNull(const std::optional<QDateTime>& at) {
    return at ? json(iso(*at)) : json(nullptr);
}

// A value that is no string, or a string that does not parse, gives an invalid QDateTime instead
// of an exception.
QDateTime dateFrom(const json& value) {
    return value.is_string() ? QDateTime::fromString(QString::fromStdString(value.get<std::string>()), Qt::ISODateWithMs)
                             : QDateTime();
}

// "limit" from the query: the default when absent, bounded to what one page may hold.
int limitOf(const QUrlQuery& query) {
    bool numeric = false;
    const int asked = query.queryItemValue(QStringLiteral("limit")).toInt(&numeric);
    // A missing value, "abc" and a number too large for int all fail the conversion and give 50.
    // "-5" does parse and is raised to 0, which means an empty list; "9000" is cut to 500.
    if (!numeric) return defaultLimit;
    return std::clamp(asked, 0, largestLimit);
}

} // namespace

// accounts must hold a callable, because the overview and the user list call it untested; now may
// be empty and then means the system clock. m_started is set by calling m_now, which works because
// m_now is declared before it in the class.
AdminDesk::AdminDesk(Accounts accounts, std::function<QDateTime()> now)
    : m_accounts(std::move(accounts))
    , m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); })
    , m_started(m_now()) {}

void AdminDesk::grant(const QStringList& emails) {
    for (const QString& email : emails) {
        const QString key = foldedEmail(email);
        // An empty key in m_admins would make isAdmin() true for an empty account name.
        if (key.isEmpty()) continue;
        m_admins.insert(key);
        // The right is given before this test: after a restart m_logged is restored but m_admins
        // starts empty, so an account already in the log must still become an admin.
        if (m_logged.contains(key)) continue;
        m_logged.insert(key);
        record(QStringLiteral("server"), QStringLiteral("admin.granted"), QStringLiteral("user"), email.trimmed(),
               json{{"via", "--admin"}});
    }
}

void AdminDesk::signedIn(const QString& email) {
    const QDateTime now = m_now();
    m_lastLogin[foldedEmail(email)] = now;
    // try_emplace keeps an earlier entry: with a code sent at 10:00 and a sign-in at 10:02, first
    // seen stays 10:00 and last login becomes 10:02.
    m_firstSeen.try_emplace(foldedEmail(email), now);
    record(email, QStringLiteral("auth.signed_in"), QStringLiteral("user"), email, json::object());
}

void AdminDesk::codeSent(const QString& email, const QString& purpose) {
    m_firstSeen.try_emplace(foldedEmail(email), m_now());
    // The code itself stays out of the log.
    record(QStringLiteral("server"), QStringLiteral("auth.code_sent"), QStringLiteral("user"), email,
           json{{"purpose", purpose.toStdString()}});
}

void AdminDesk::workDone() {
    m_lastSuccess = m_now();
}

// Appends at the end with the next serial, so the first event of a fresh state has id 1 and a
// later event stands behind an earlier one. auditLog() relies on that order.
void AdminDesk::record(const QString& actor, const QString& action, const QString& objectType,
                       const QString& objectID, json metadata) {
    m_events.push_back({++m_serial, actor, action, objectType, objectID, std::move(metadata), m_now()});
}

bool AdminDesk::isAdmin(const QString& email) const {
    return m_admins.contains(foldedEmail(email));
}

std::optional<doubles::HttpResponse> AdminDesk::answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                       const QString& account) {
    if (!path.startsWith(prefix)) return std::nullopt;
    // Tested before the path is matched, so an account without the right gets the same answer for
    // a served path and an unknown one.
    if (!isAdmin(account)) return A::detail(403, "You do not have permission to perform this action.");
    // Another method on a served path falls through to the closing 403.
    if (request.method == "GET") {
        if (path == "/api/admin/overview") return A::of(overview());
        if (path == "/api/admin/users") return A::of(users(request.query()));
        if (path == "/api/admin/audit-log") return A::of(auditLog(request.query()));
        if (path == "/api/admin/transcription/queue") return A::of(queue());
    }
    // Plans, model settings and prompts are not this server's to change or show.
    return A::detail(403, "This development server does not serve that admin endpoint.");
}

// staff_users counts existing accounts, so a granted e-mail without an account is not in it.
// audit_events is the size of the whole log, whatever limit the log's own path applies.
json AdminDesk::overview() const {
    const auto accounts = m_accounts();
    const auto staff = std::count_if(accounts.begin(), accounts.end(),
                                     [this](const auto& account) { return isAdmin(account.email); });
    // The plan read-out's two plans ("free", every account's, and "premium"); no prompt templates:
    // the summariser works by rules.
    return json{{"plans", 2},
                {"active_plans", 2},
                {"users", accounts.size()},
                {"staff_users", staff},
                {"prompts", 0},
                {"active_prompts", 0},
                {"audit_events", m_events.size()},
                {"llm_provider", workerID}};
}

json AdminDesk::users(const QByteArray& rawQuery) const {
    const QUrlQuery query(QString::fromUtf8(rawQuery));
    // QUrlQuery's default decoding leaves a sequence such as %25 in place, so full decoding is
    // requested before the text is compared.
    const QString q = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed().toCaseFolded();
    auto accounts = m_accounts();
    // Sorting comes before the limit, so a short page holds the first matches by folded e-mail,
    // whatever order the callback delivers.
    std::sort(accounts.begin(), accounts.end(),
              [](const auto& a, const auto& b) { return foldedEmail(a.email) < foldedEmail(b.email); });
    json items = json::array();
    const int limit = limitOf(query);
    for (const auto& account : accounts) {
        // Counts the matches collected, not the accounts looked at, and stands before the push so
        // that a limit of 0 yields no item.
        if (int(items.size()) >= limit) break;
        if (!q.isEmpty() && !account.email.toCaseFolded().contains(q) && !account.name.toCaseFolded().contains(q))
            continue;
        // An account with no recorded sign-in or code has no entry here, and its times go out as
        // null.
        const auto first = m_firstSeen.find(foldedEmail(account.email));
        const auto last = m_lastLogin.find(foldedEmail(account.email));
        items.push_back({{"id", account.id.toStdString()},
                         {"email", account.email.toStdString()},
                         {"name", account.name.toStdString()},
                         {"plan", plan},
                         {"is_active", account.verified},
                         {"is_staff", isAdmin(account.email)},
                         {"is_superuser", false},
                         {"created_at", isoOrNull(first != m_firstSeen.end() ? std::optional(first->second) : std::nullopt)},
                         {"last_login", isoOrNull(last != m_lastLogin.end() ? std::optional(last->second) : std::nullopt)}});
    }
    return json{{"items", std::move(items)}};
}

json AdminDesk::auditLog(const QByteArray& rawQuery) const {
    const int limit = limitOf(QUrlQuery(QString::fromUtf8(rawQuery)));
    json items = json::array();
    // Walks from the newest event back: with events 1 to 7 and a limit of 3 the items are 7, 6 and
    // 5.
    for (auto it = m_events.rbegin(); it != m_events.rend() && int(items.size()) < limit; ++it)
        items.push_back({{"id", it->id},
                         {"actor_email", it->actor.toStdString()},
                         {"action", it->action.toStdString()},
                         {"object_type", it->objectType.toStdString()},
                         {"object_id", it->objectID.toStdString()},
                         {"before", json::object()},
                         {"after", json::object()},
                         {"metadata", it->metadata},
                         {"created_at", iso(it->at)}});
    return json{{"items", std::move(items)}};
}

// The summariser answers inside its request, so its queue is always empty and it is up while the
// server is; the heartbeat is this moment.
json AdminDesk::queue() const {
    // Read once, so checked_at and the heartbeat carry the same moment and fit the age of 0.
    const QDateTime now = m_now();
    return json{{"redis_available", true},
                {"checked_at", iso(now)},
                {"error", nullptr},
                {"keys", {{"heartbeat", "dev:worker:heartbeat"},
                          {"tasks", "dev:transcription:tasks"},
                          {"processing", "dev:transcription:processing"},
                          {"dlq", "dev:transcription:dlq"}}},
                {"mac_mini", {{"raw", {{"worker_id", workerID}, {"started_at", iso(m_started)}}},
                              {"at", iso(now)},
                              {"age_sec", 0},
                              {"ttl_sec", 60},
                              {"healthy", true},
                              {"current_job", ""},
                              {"last_success_at", isoOrNull(m_lastSuccess)},
                              {"last_error", ""},
                              {"worker_id", workerID}}},
                {"queue", {{"depth", 0},
                           {"queued_depth", 0},
                           {"processing_depth", 0},
                           {"dlq_depth", 0},
                           {"oldest_job", nullptr},
                           {"limits", {{"max_queue_depth", 100}, {"max_oldest_queued_sec", 600}, {"result_timeout_sec", 900}}}}},
                {"fallback", {{"count_24h", 0}, {"stale_mac_jobs", 0}}}};
}

// Writes what restore() reads, under the same keys. The start time and the admin set are left out,
// as both belong to one run.
json AdminDesk::save() const {
    json events = json::array();
    for (const Event& event : m_events)
        events.push_back({{"id", event.id},
                          {"actor", event.actor.toStdString()},
                          {"action", event.action.toStdString()},
                          {"object_type", event.objectType.toStdString()},
                          {"object_id", event.objectID.toStdString()},
                          {"metadata", event.metadata},
                          {"at", iso(event.at)}});
    json seen = json::object();
    for (const auto& [email, at] : m_firstSeen)
        seen[email.toStdString()] = iso(at);
    json logins = json::object();
    for (const auto& [email, at] : m_lastLogin)
        logins[email.toStdString()] = iso(at);
    json logged = json::array();
    for (const QString& email : m_logged)
        logged.push_back(email.toStdString());
    return json{{"serial", m_serial}, {"events", events}, {"first_seen", seen}, {"last_login", logins},
                {"granted", logged}, {"last_success", isoOrNull(m_lastSuccess)}};
}

// state must be a JSON object, since value() throws for anything else. A missing key falls back to
// an empty or zero default, so a partial state still loads.
void AdminDesk::restore(const json& state) {
    // value() with a string default would throw on a field of another type; this gives an empty
    // string for it.
    auto text = [](const json& object, const char* key) {
        const auto it = object.find(key);
        return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    // Without the saved serial, new events would start at 1 again and repeat ids already in the
    // log.
    m_serial = state.value("serial", qint64(0));
    m_events.clear();
    for (const json& entry : state.value("events", json::array()))
        m_events.push_back({entry.value("id", qint64(0)), text(entry, "actor"), text(entry, "action"),
                            text(entry, "object_type"), text(entry, "object_id"),
                            entry.value("metadata", json::object()), dateFrom(entry.value("at", json()))});
    // Named: the items of a temporary would outlive it in the loop.
    const json seen = state.value("first_seen", json::object());
    m_firstSeen.clear();
    for (const auto& [email, at] : seen.items())
        m_firstSeen[QString::fromStdString(email)] = dateFrom(at);
    const json logins = state.value("last_login", json::object());
    m_lastLogin.clear();
    for (const auto& [email, at] : logins.items())
        m_lastLogin[QString::fromStdString(email)] = dateFrom(at);
    // Adds to m_logged without clearing it, so grants logged earlier in this run stay known.
    for (const json& email : state.value("granted", json::array()))
        if (email.is_string()) m_logged.insert(QString::fromStdString(email.get<std::string>()));
    // A null or unreadable time leaves the present value alone.
    if (const QDateTime last = dateFrom(state.value("last_success", json())); last.isValid()) m_lastSuccess = last;
}

} // namespace sorvel::devserver
