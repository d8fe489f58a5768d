#include "IdentityServerDouble.h"

#include "ServerDoubles/DiagnosticsEvents.h"
#include "ServerDoubles/JsonAnswer.h"

namespace sorvel::test {
namespace {

using doubles::IdentityEndpoints;
namespace A = doubles::JsonAnswer;

// Fixed secrets, so tests can type the codes and name the handles and tokens.
IdentityEndpoints::Rules fixedRules() {
    IdentityEndpoints::Rules rules;
    rules.secret = [](IdentityEndpoints::Secret kind, int serial) {
        using S = IdentityEndpoints::Secret;
        switch (kind) {
        case S::accessToken:
            return QStringLiteral("access-%1-a1b2c3").arg(serial);
        case S::refreshToken:
            return QStringLiteral("refresh-%1-z9y8x7").arg(serial);
        case S::accountId:
            return QStringLiteral("u-%1").arg(serial);
        case S::signInHandle:
            return QStringLiteral("handle-login");
        case S::registrationHandle:
            return QStringLiteral("handle-register");
        case S::resentHandle:
            return QStringLiteral("handle-resent");
        case S::verificationCode:
            return QString::fromLatin1(IdentityServerDouble::verificationCode);
        case S::deletionCode:
            return QString::fromLatin1(IdentityServerDouble::cancelCode);
        }
        return QString();
    };
    // The purge date is then always purgeAfter.
    const QDateTime now = QDateTime::fromString(QLatin1String(IdentityServerDouble::purgeAfter), Qt::ISODate);
    rules.deletionGrace = std::chrono::seconds(30 * 24 * 3600);
    rules.now = [now] { return now.addSecs(-30 * 24 * 3600); };
    rules.resendPause = std::chrono::seconds(0);
    return rules;
}

} // namespace

IdentityServerDouble::IdentityServerDouble()
    : m_identity(fixedRules()) {
    m_limitsBody =
        R"({"plan":"pro","session":{"limit":200,"used":50,"resets_at":"2025-03-01T10:00:00.250Z"},)"
        R"("weekly":{"limit":1000,"used":999}})";
    setAccount(Account{});
    m_server.setHandler([this](const HttpRequest& request) { return answer(request); });
}

QList<HttpRequest> IdentityServerDouble::requestsTo(const QByteArray& path) const {
    QList<HttpRequest> matching;
    for (const HttpRequest& request : m_server.requests())
        if (A::pathBelowBase(request) == path) matching.append(request);
    return matching;
}

void IdentityServerDouble::setAccount(Account account) {
    const std::lock_guard lock(m_mutex);
    m_account = std::move(account);
    m_identity.putAccount(m_account.email, m_account.password, m_account.verified);
    m_identity.setDeletionPending(m_account.email, m_account.deletionPending, m_account.codeCancellable);
}

IdentityServerDouble::Account IdentityServerDouble::account() const {
    const std::lock_guard lock(m_mutex);
    Account account = m_account;
    account.verified = m_identity.isVerified(account.email);
    account.deletionPending = m_identity.isDeletionPending(account.email);
    return account;
}

QString IdentityServerDouble::accessToken() const {
    const std::lock_guard lock(m_mutex);
    return m_identity.lastAccessToken();
}

QString IdentityServerDouble::refreshToken() const {
    const std::lock_guard lock(m_mutex);
    return m_identity.lastRefreshToken();
}

void IdentityServerDouble::expireAccessToken() {
    const std::lock_guard lock(m_mutex);
    m_identity.expireAccessTokens();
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

HttpResponse IdentityServerDouble::diagnostics(const HttpRequest& request) const {
    if (request.header("Authorization") && !authorised(request))
        return A::detail(401, "Authentication required");
    HttpResponse response =
        m_diagnosticsAnswer ? *m_diagnosticsAnswer : doubles::DiagnosticsEvents::answer(request, true);
    return response.withDelay(m_diagnosticsDelay);
}

bool IdentityServerDouble::authorised(const HttpRequest& request) const {
    return m_identity.bearerAccount(request).has_value();
}

HttpResponse IdentityServerDouble::answer(const HttpRequest& request) {
    const std::lock_guard lock(m_mutex);
    const QByteArray path = A::pathBelowBase(request).value_or(request.path());
    if (path == "/auth/refresh" && m_refreshStatus)
        return HttpResponse::json("{}", *m_refreshStatus).withDelay(m_refreshDelay);
    if (path == "/auth/logout") {
        if (m_logoutStatus) return HttpResponse::json("{}", *m_logoutStatus);
        if (const auto token = request.header("X-Sorvel-Refresh-Token"))
            m_revoked.insert(QString::fromUtf8(*token));
    }
    if (path == "/auth/deletion/cancel") {
        const auto body = A::objectBody(request);
        if (body && A::text(*body, "code") == QLatin1String(exhaustedCode))
            return A::envelope(400, "deletion_code_exhausted");
    }
    if (auto answered = m_identity.answer(path, request))
        return path == "/auth/refresh" ? answered->withDelay(m_refreshDelay) : std::move(*answered);
    if (path == doubles::DiagnosticsEvents::path) return diagnostics(request);
    if (!authorised(request)) return A::detail(401, "Authentication required");
    if (path == "/api/limits") return HttpResponse::json(m_limitsBody);
    if (path == "/api/probe") return A::of(nlohmann::json{{"ok", true}});
    for (const Route& route : m_routes)
        if (auto answered = route(request, path)) return std::move(*answered);
    return HttpResponse::empty(404);
}

} // namespace sorvel::test
