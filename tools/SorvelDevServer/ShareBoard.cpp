/*
 * Keeps shared pages in a map by slug and serves them through two entrances: answer() for the API,
 * which acts for an account, and page() for a browser, which knows only the slug and perhaps a
 * code. Both return nullopt for a path that is not theirs, so a caller can go on to another
 * handler. create() checks a body once, and the list, the view and the HTML rely on that shape
 * afterwards. Revoking only sets a flag, so the entry stays and its slug stays taken. save() and
 * restore() carry the pages and the guests' openings as one JSON object.
 */
#include "ShareBoard.h"

#include "ServerDoubles/JsonAnswer.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace sorvel::devserver {
namespace {

using nlohmann::json;
namespace A = doubles::JsonAnswer;

// Draws ten characters from an alphabet of 33 that lacks l, 0 and 1, which are easily misread. It
// does not look for duplicates; create() does that.
QString freshSlug() {
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyz23456789";
    QString slug;
    // sizeof counts the closing NUL of the literal, hence the minus one: bounded(33) gives an
    // index from 0 to 32.
    for (int i = 0; i < 10; ++i)
        slug.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]));
    return slug;
}

// An empty array passes, so a page may come without key points, decisions or actions.
bool isStringArray(const json& value) {
    if (!value.is_array()) return false;
    for (const json& element : value)
        if (!element.is_string()) return false;
    return true;
}

// What a body must hold; the refusal's text otherwise.
std::optional<const char*> refusal(const json& body) {
    // contains() has to come before the lookup: [] on a const json object must not be asked for a
    // missing key.
    for (const char* key : {"title", "summary"})
        if (!body.contains(key) || !body[key].is_string()) return "title and summary must be strings";
    for (const char* key : {"key_points", "decisions", "actions"})
        if (!body.contains(key) || !isStringArray(body[key])) return "key_points, decisions and actions must be lists of strings";
    if (!body.contains("transcript") || !body["transcript"].is_array()) return "transcript must be a list";
    for (const json& turn : body["transcript"])
        for (const char* key : {"speaker", "time", "text"})
            if (!turn.is_object() || !turn.contains(key) || !turn[key].is_string()) return "each transcript line needs speaker, time and text";
    if (body.contains("password") && !body["password"].is_string()) return "password must be a string";
    // The integer test matters, since 7.0 compares equal to 7 in this library and would otherwise
    // pass. The text "7" is refused too.
    if (body.contains("days") && !(body["days"].is_number_integer() && (body["days"] == 7 || body["days"] == 30)))
        return "days must be 7 or 30";
    return std::nullopt;
}

// The value must be a string, or get() throws; refusal() has seen to that for bodies that came
// through create(). Markup characters become entities, so a title "a<b" shows as typed.
QByteArray escaped(const json& value) {
    return QString::fromStdString(value.get<std::string>()).toHtmlEscaped().toUtf8();
}

// Both arguments go into the markup as they are, so text that comes from a client has to pass
// through escaped() first.
QByteArray htmlPage(const QByteArray& title, const QByteArray& content) {
    return "<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head><body>" + content + "</body></html>";
}

// An empty list yields no markup at all, so page() can join the three lists without testing them.
QByteArray list(const json& items) {
    if (items.empty()) return {};
    QByteArray html = "<ul>";
    for (const json& item : items)
        html += "<li>" + escaped(item) + "</li>";
    return html + "</ul>";
}

} // namespace

// Without a clock of the caller's, the current UTC time is used. Creation, expiry and access times
// all come from m_now, so a supplied clock governs them together.
ShareBoard::ShareBoard(std::function<QString()> site, std::function<QDateTime()> now)
    : m_site(std::move(site))
    , m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); }) {}

std::optional<doubles::HttpResponse> ShareBoard::answer(const doubles::HttpRequest& request, const QByteArray& path,
                                                        const QString& account) {
    if (path == "/api/shares") {
        if (request.method == "POST") return create(request, account);
        if (request.method == "GET") {
            json items = json::array();
            // Expired pages stay in the owner's list; only revoked ones are left out. The order is
            // that of the slugs, not of creation, because the map is sorted by key.
            for (const auto& [slug, share] : m_shares)
                if (share.account == account && !share.revoked)
                    items.push_back({{"slug", slug.toStdString()},
                                     {"title", share.body.value("title", std::string())},
                                     {"revoked", false},
                                     {"views", share.views},
                                     {"url", (m_site() + QStringLiteral("/s/") + slug).toStdString()}});
            return A::of(json{{"items", items}});
        }
        return A::detail(405, "Method not allowed");
    }
    // Has to be tested before the "/api/shares/" prefix below, which would take "incoming" for a
    // slug.
    if (path == "/api/shares/incoming") {
        if (request.method != "GET") return A::detail(405, "Method not allowed");
        return incoming(account);
    }
    if (path.startsWith("/api/public/shares/")) {
        if (request.method != "POST") return A::detail(405, "Method not allowed");
        // 19 is the length of "/api/public/shares/"; what follows is the slug, percent-decoded.
        // The 12 further down is the length of "/api/shares/" in the same way.
        return open(request, QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(19))), account);
    }
    if (!path.startsWith("/api/shares/")) return std::nullopt;
    const QString slug = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(12)));
    if (request.method != "DELETE") return A::detail(405, "Method not allowed");
    const auto found = m_shares.find(slug);
    // An unknown slug, another account's page and a page already revoked get the same answer, so a
    // caller cannot tell that someone else's slug exists. A second DELETE of one page therefore
    // gives 404 after the first gave 204.
    if (found == m_shares.end() || found->second.account != account || found->second.revoked)
        return A::detail(404, "Not found");
    // The entry is kept rather than erased: guests who opened the page still find it in their
    // incoming list, now with the status "revoked".
    found->second.revoked = true;
    if (changed) changed(account, slug, false);
    return doubles::HttpResponse::empty(204);
}

// Nothing is stored until the body has passed refusal(), so a refused request leaves no trace and
// calls no listener.
doubles::HttpResponse ShareBoard::create(const doubles::HttpRequest& request, const QString& account) {
    const std::optional<json> body = A::objectBody(request);
    if (!body) return A::detail(400, "The body must be a JSON object");
    if (const auto refused = refusal(*body)) return A::detail(400, *refused);
    Share share;
    share.account = account;
    share.body = *body;
    share.created = m_now();
    if (body->contains("password")) share.password = QString::fromStdString((*body)["password"].get<std::string>());
    // Without "days" the page has no end. With 7, a page made on 1 March at 10:00 UTC expires on 8
    // March at 10:00.
    if (body->contains("days")) share.expires = share.created.addDays((*body)["days"].get<int>());
    QString slug = freshSlug();
    // Revoked and expired pages are still in the map and count as taken, so an old address never
    // comes to show a new page.
    while (m_shares.count(slug))
        slug = freshSlug();
    m_shares.emplace(slug, std::move(share));
    // Called once the page is in the map, so a listener that asks the board finds it there.
    if (changed) changed(account, slug, true);
    return A::of(json{{"slug", slug.toStdString()}, {"url", (m_site() + QStringLiteral("/s/") + slug).toStdString()}},
                 201);
}

// Describes a page without its contents. The slug must exist, as at() throws otherwise; both
// callers check first.
json ShareBoard::view(const QString& slug, bool withCode) const {
    const Share& share = m_shares.at(slug);
    // The moment of expiry itself already counts as expired; page() compares the same way.
    const bool expired = share.expires && *share.expires <= m_now();
    // Revoked wins over expired, and both win over a missing code: a revoked page with a password
    // reports "revoked", not "access_required".
    std::string status = share.revoked ? "revoked" : expired ? "expired" : "active";
    if (status == "active" && share.password && !withCode) status = "access_required";
    return json{{"slug", slug.toStdString()},
                {"title", share.body.value("title", std::string())},
                {"description", share.body.value("summary", std::string())},
                {"audience", share.password ? "password" : "link"},
                {"allow_ask", false},
                {"is_revoked", share.revoked},
                {"is_expired", expired},
                {"status", status}};
}

doubles::HttpResponse ShareBoard::open(const doubles::HttpRequest& request, const QString& slug,
                                       const QString& account) {
    if (!m_shares.count(slug)) return A::detail(404, "Not found");
    const std::optional<json> access = A::objectBody(request);
    if (!access) return A::detail(400, "The body must be a JSON object");
    const Share& share = m_shares.at(slug);
    // Stays false for a page without a password, which does no harm: view() looks at it only when
    // there is one.
    const bool withCode = share.password && A::text(*access, "password") == share.password;
    const std::string now = m_now().toUTC().toString(Qt::ISODate).toStdString();
    // A guest's first opening creates a JSON null here. contains() answers no on null, and the
    // first assignment by key turns it into an object.
    json& opened = m_opened[account];
    // "opened_at" is set once and kept, while "last_accessed_at" moves with each opening.
    if (!opened.contains(slug.toStdString())) opened[slug.toStdString()] = json{{"opened_at", now}};
    opened[slug.toStdString()]["last_accessed_at"] = now;
    return A::of(json{{"view", view(slug, withCode)}, {"visit_type", "guest"}});
}

doubles::HttpResponse ShareBoard::incoming(const QString& account) const {
    json items = json::array();
    const auto found = m_opened.find(account);
    if (found != m_opened.end())
        for (const auto& [slug, times] : found->second.items()) {
            const QString key = QString::fromStdString(slug);
            // view() would throw on a slug the board does not hold, so such an entry is passed
            // over.
            if (!m_shares.count(key)) continue;
            // With true, "access_required" cannot appear in this list; "revoked" and "expired"
            // still can.
            json item = view(key, true);
            item["id"] = "in-" + slug;
            item["share_id"] = slug;
            item["opened_at"] = times["opened_at"];
            item["last_accessed_at"] = times["last_accessed_at"];
            items.push_back(std::move(item));
        }
    return A::of(json{{"items", items}, {"next_cursor", nullptr}, {"has_more", false}});
}

std::optional<doubles::HttpResponse> ShareBoard::page(const doubles::HttpRequest& request) const {
    const QByteArray path = request.path();
    if (!path.startsWith("/s/")) return std::nullopt;
    const QString slug = QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(3)));
    const auto found = m_shares.find(slug);
    // The search result is tested first, because an end iterator must not be read.
    const bool expired = found != m_shares.end() && found->second.expires && *found->second.expires <= m_now();
    if (found == m_shares.end() || found->second.revoked || expired) {
        // Expiry is looked at first, so a page both revoked and expired is reported as expired.
        const QByteArray why = expired ? "Срок этой страницы вышел." : "Такой страницы нет или её закрыли.";
        return doubles::HttpResponse::text(htmlPage("Страница не найдена", "<p>" + why + "</p>"), 404,
                                           "text/html; charset=utf-8");
    }
    const Share& share = found->second;
    if (share.password) {
        const QString code = QUrlQuery(QString::fromUtf8(request.query())).queryItemValue(QStringLiteral("code"));
        if (code != *share.password) {
            // An empty code means the visitor has not tried one yet, so the form comes without the
            // message that the code was wrong. The form uses GET and has no action, so the code
            // returns to this same address as the query's "code".
            const QByteArray wrong = code.isEmpty() ? QByteArray() : "<p>Код не подошёл.</p>";
            return doubles::HttpResponse::text(
                htmlPage("Нужен код", wrong + "<form method=\"get\"><label>Код доступа <input name=\"code\" "
                                              "inputmode=\"numeric\" maxlength=\"4\"></label> "
                                              "<button>Открыть</button></form>"),
                401, "text/html; charset=utf-8");
        }
    }
    // Reached only past the checks for revocation, expiry and code, so refused visits do not
    // count. The field is mutable because page() is const.
    ++share.views;
    // The lookups below need every key refusal() asks for; a const json adds no missing ones.
    const json& body = share.body;
    QByteArray content = "<h1>" + escaped(body["title"]) + "</h1>";
    if (!body["summary"].get<std::string>().empty()) content += "<p>" + escaped(body["summary"]) + "</p>";
    content += list(body["key_points"]) + list(body["decisions"]) + list(body["actions"]);
    if (!body["transcript"].empty()) {
        content += "<section>";
        for (const json& turn : body["transcript"])
            content += "<p><small>" + escaped(turn["time"]) + "</small> <b>" + escaped(turn["speaker"]) + "</b> " +
                       escaped(turn["text"]) + "</p>";
        content += "</section>";
    }
    // Without a stored copy the browser asks again on a reload, so a revoked or expired page stops
    // showing and the view count goes up.
    return doubles::HttpResponse::text(htmlPage(escaped(body["title"]), content), 200, "text/html; charset=utf-8")
        .withHeader("Cache-Control", "no-store");
}

json ShareBoard::save() const {
    json opened = json::object();
    for (const auto& [account, slugs] : m_opened)
        opened[account.toStdString()] = slugs;
    json shares = json::object();
    for (const auto& [slug, share] : m_shares) {
        json kept{{"account", share.account.toStdString()},
                  {"body", share.body},
                  {"created", share.created.toString(Qt::ISODate).toStdString()},
                  {"revoked", share.revoked},
                  {"views", share.views}};
        // The two optional fields are written only when set; restore() takes a missing key to mean
        // no password or no end.
        if (share.password) kept["password"] = share.password->toStdString();
        if (share.expires) kept["expires"] = share.expires->toString(Qt::ISODate).toStdString();
        shares[slug.toStdString()] = std::move(kept);
    }
    return json{{"pages", shares}, {"opened", opened}};
}

// Replaces the whole board and does not call changed. The state must be an object; without "pages"
// or "opened" that part ends up empty.
void ShareBoard::restore(const json& state) {
    m_shares.clear();
    m_opened.clear();
    // Named: the items of a temporary would outlive it in the loop.
    const json opened = state.value("opened", json::object());
    for (const auto& [account, slugs] : opened.items())
        m_opened[QString::fromStdString(account)] = slugs;
    const json pages = state.value("pages", json::object());
    for (const auto& [slug, kept] : pages.items()) {
        Share share;
        share.account = QString::fromStdString(kept.at("account").get<std::string>());
        share.body = kept.at("body");
        share.created = QDateTime::fromString(QString::fromStdString(kept.at("created").get<std::string>()), Qt::ISODate);
        share.revoked = kept.at("revoked").get<bool>();
        // A missing count reads as 0, whereas at() above throws when the account, body, creation
        // time or revoked flag is missing.
        share.views = kept.value("views", 0);
        if (kept.contains("password")) share.password = QString::fromStdString(kept["password"].get<std::string>());
        if (kept.contains("expires"))
            share.expires = QDateTime::fromString(QString::fromStdString(kept["expires"].get<std::string>()), Qt::ISODate);
        m_shares.emplace(QString::fromStdString(slug), std::move(share));
    }
}

} // namespace sorvel::devserver
