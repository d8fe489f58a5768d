/*
 * Plays the account server for tests: an incoming HTTP request goes to answer(), which rewrites
 * its path into the client's form, parses the body and picks a reply from one chain of path
 * checks. Login, verification and refresh draw new tokens from issueTokens(), and the bearer check
 * compares against the latest of them. Tests steer the replies through the setters. One mutex
 * covers the shared state; answer() holds it for the whole request, so the private helpers it
 * calls take no lock.
 */
#include "IdentityServerDouble.h"

namespace sorvel::test {
namespace {

using nlohmann::json;

const QByteArray base = "/v4/api";

HttpResponse jsonAnswer(const json& body, int status = 200) {
    return HttpResponse::json(QByteArray::fromStdString(body.dump()), status);
}

HttpResponse envelope(int status, json detail) {
    return jsonAnswer(json{{"error", std::move(detail)}}, status);
}

// With exceptions off, an empty or malformed body parses to a discarded value instead of throwing;
// find() and contains() then see no key, so the request counts as one without fields.
json bodyOf(const HttpRequest& request) {
    return json::parse(request.body.toStdString(), nullptr, false);
}

QString text(const json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The client folds the base's last segment "api" into a path that begins with it, so
// "/api/limits" arrives as "/v4/api/limits".
QByteArray pathBelowBase(const HttpRequest& request) {
    const QByteArray below = request.path().mid(base.size());
    return below.startsWith("/auth/") ? below : "/api" + below;
}

} // namespace

IdentityServerDouble::IdentityServerDouble() {
    m_limitsBody =
        R"({"plan":"pro","session":{"limit":200,"used":50,"resets_at":"2025-03-01T10:00:00.250Z"},)"
        R"("weekly":{"limit":1000,"used":999}})";
    // The handler captures this, so the object must stay alive while the server runs. m_server is
    // the last member declared and is therefore destroyed first, before the mutex and the fields
    // that answer() uses.
    m_server.setHandler([this](const HttpRequest& request) { return answer(request); });
}

QList<HttpRequest> IdentityServerDouble::requestsTo(const QByteArray& path) const {
    QList<HttpRequest> matching;
    for (const HttpRequest& request : m_server.requests())
        if (pathBelowBase(request) == path) matching.append(request);
    return matching;
}

void IdentityServerDouble::setAccount(Account account) {
    const std::lock_guard lock(m_mutex);
    m_account = std::move(account);
}

IdentityServerDouble::Account IdentityServerDouble::account() const {
    const std::lock_guard lock(m_mutex);
    return m_account;
}

QString IdentityServerDouble::accessToken() const {
    const std::lock_guard lock(m_mutex);
    return m_accessToken;
}

QString IdentityServerDouble::refreshToken() const {
    const std::lock_guard lock(m_mutex);
    return m_refreshToken;
}

// The refresh token stays valid, so a client that still holds the old access token gets 401 and
// can then exchange its refresh token for a new pair.
void IdentityServerDouble::expireAccessToken() {
    const std::lock_guard lock(m_mutex);
    m_accessToken = QStringLiteral("expired");
}

void IdentityServerDouble::setRefreshStatus(std::optional<int> status) {
    const std::lock_guard lock(m_mutex);
    m_refreshStatus = status;
}

void IdentityServerDouble::setRefreshDelay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(m_mutex);
    m_refreshDelay = delay;
}

void IdentityServerDouble::setLimitsBody(QByteArray body) {
    const std::lock_guard lock(m_mutex);
    m_limitsBody = std::move(body);
}

void IdentityServerDouble::setLogoutStatus(std::optional<int> status) {
    const std::lock_guard lock(m_mutex);
    m_logoutStatus = status;
}

QSet<QString> IdentityServerDouble::revokedRefreshTokens() const {
    const std::lock_guard lock(m_mutex);
    return m_revoked;
}

void IdentityServerDouble::mount(Route route) {
    const std::lock_guard lock(m_mutex);
    m_routes.append(std::move(route));
}

void IdentityServerDouble::setDiagnosticsAnswer(std::optional<HttpResponse> answer) {
    const std::lock_guard lock(m_mutex);
    m_diagnosticsAnswer = std::move(answer);
}

void IdentityServerDouble::setDiagnosticsDelay(std::chrono::milliseconds delay) {
    const std::lock_guard lock(m_mutex);
    m_diagnosticsDelay = delay;
}

// Needs m_mutex held. A request without an Authorization header passes, but a wrong one gets 401
// without delay, even when a fixed answer is set. With no fixed answer, three entries in "events"
// give {"accepted": 3}, and a missing or non-array "events" gives 400.
HttpResponse IdentityServerDouble::diagnostics(const HttpRequest& request, const json& body) const {
    if (request.header("Authorization") && !authorised(request))
        return jsonAnswer(json{{"detail", "Authentication required"}}, 401);
    HttpResponse response = m_diagnosticsAnswer ? *m_diagnosticsAnswer
                            : body.contains("events") && body["events"].is_array()
                                ? jsonAnswer(json{{"accepted", body["events"].size()}})
                                : jsonAnswer(json{{"detail", "bad batch"}}, 400);
    return response.withDelay(m_diagnosticsDelay);
}

// Needs m_mutex held. The serial goes up first, so the first pair is "access-1-a1b2c3" and
// "refresh-1-z9y8x7". Both are replaced together, so the previous refresh token stops working
// along with its access token.
HttpResponse IdentityServerDouble::issueTokens() {
    ++m_serial;
    m_accessToken = QStringLiteral("access-%1-%2").arg(m_serial).arg(QStringLiteral("a1b2c3"));
    m_refreshToken = QStringLiteral("refresh-%1-%2").arg(m_serial).arg(QStringLiteral("z9y8x7"));
    return jsonAnswer(
        json{{"access_token", m_accessToken.toStdString()}, {"refresh_token", m_refreshToken.toStdString()}});
}

// A missing header does not equal the expected value. The emptiness test matters before the first
// sign-in and after a deletion, when a bare "Bearer " would otherwise match.
bool IdentityServerDouble::authorised(const HttpRequest& request) const {
    return request.header("Authorization") == "Bearer " + m_accessToken.toUtf8() && !m_accessToken.isEmpty();
}

HttpResponse IdentityServerDouble::answer(const HttpRequest& request) {
    // Also held while mounted routes run: a route that calls a locking member such as
    // accessToken() would wait on itself, since std::mutex is not recursive.
    const std::lock_guard lock(m_mutex);
    const QByteArray path = pathBelowBase(request);
    const json body = bodyOf(request);
    if (path == "/auth/login") {
        // Credentials come first, so a wrong password gets 401 whatever the account's flags; a
        // pending deletion is then reported ahead of an unverified address.
        if (text(body, "email") != m_account.email || text(body, "password") != m_account.password)
            return jsonAnswer(json{{"detail", "Invalid credentials"}}, 401);
        if (m_account.deletionPending)
            return envelope(403, {{"code", "account_deletion_pending"},
                                  {"purge_after", purgeAfter},
                                  {"code_cancellable", m_account.codeCancellable}});
        if (!m_account.verified)
            return envelope(
                403, {{"code", "email_verification_required"}, {"verification_handle", "handle-login"}});
        return issueTokens();
    }
    if (path == "/auth/register")
        return jsonAnswer(json{{"accepted", true}, {"verification_handle", "handle-register"}});
    if (path == "/auth/verify-email") {
        if (text(body, "code") != QLatin1String(verificationCode))
            return envelope(400, {{"code", "invalid_verification"}});
        m_account.verified = true;
        return issueTokens();
    }
    if (path == "/auth/resend-verification")
        return jsonAnswer(json{{"accepted", true}, {"verification_handle", "handle-resent"}});
    if (path == "/auth/refresh") {
        // The tokens rotate when the request is handled, and the delay is put on the finished
        // reply: a login handled after that gets a higher serial, and its tokens are the current
        // ones. A fixed status leaves both tokens as they were.
        HttpResponse response =
            m_refreshStatus ? HttpResponse::json("{}", *m_refreshStatus)
            : request.header("X-Sorvel-Refresh-Token") == m_refreshToken.toUtf8() && !m_refreshToken.isEmpty()
                ? issueTokens()
                : jsonAnswer(json{{"detail", "Token is invalid"}}, 401);
        return response.withDelay(m_refreshDelay);
    }
    if (path == "/auth/logout") {
        if (m_logoutStatus) return HttpResponse::json("{}", *m_logoutStatus);
        // Any token offered is recorded, whether or not this server issued it; a fixed status
        // returns before that.
        if (const auto token = request.header("X-Sorvel-Refresh-Token"))
            m_revoked.insert(QString::fromUtf8(*token));
        return jsonAnswer(json::object());
    }
    if (path == "/auth/deletion/cancel") {
        const QString code = text(body, "code");
        if (code == QLatin1String(exhaustedCode)) return envelope(400, {{"code", "deletion_code_exhausted"}});
        if (code != QLatin1String(cancelCode)) return envelope(400, {{"code", "invalid_deletion_code"}});
        m_account.deletionPending = false;
        return jsonAnswer(json{{"status", "active"}});
    }
    if (path == "/api/diagnostics/events") return diagnostics(request, body);
    // Everything below needs the current access token, so an unknown path without it gets 401, not
    // 404; diagnostics sits above because it also takes requests without a token.
    if (!authorised(request)) return jsonAnswer(json{{"detail", "Authentication required"}}, 401);
    if (path == "/auth/deletion") {
        if (text(body, "password") != m_account.password)
            return envelope(400, {{"code", "invalid_password"}});
        m_account.deletionPending = true;
        // With both tokens empty, authorised() refuses every bearer request until issueTokens()
        // runs again.
        m_accessToken.clear();
        m_refreshToken.clear();
        return jsonAnswer(json{{"status", "deletion_pending"}, {"purge_after", purgeAfter}});
    }
    if (path == "/auth/me")
        return jsonAnswer(json{
            {"id", "u-1"}, {"email", m_account.email.toStdString()}, {"email_verified", m_account.verified}});
    if (path == "/api/limits") return HttpResponse::json(m_limitsBody);
    if (path == "/api/probe") return jsonAnswer(json{{"ok", true}});
    for (const Route& route : m_routes)
        if (auto answered = route(request, path)) return std::move(*answered);
    return HttpResponse::empty(404);
}

} // namespace sorvel::test
