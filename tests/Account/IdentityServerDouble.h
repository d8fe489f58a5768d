#pragma once

#include "support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::test {

// The product's identity and limits endpoints below "/v4/api", speaking their wire records over
// a real socket. One account by default ("anna@example.ru" / "correct-horse"); tokens rotate on
// every issue, and only the latest access token opens the bearer endpoints.
class IdentityServerDouble {
public:
    // Another family of the product's endpoints, served on the same server: it gets each request
    // that carries the current access token and that no identity endpoint takes, with its path
    // below the base as the client wrote it ("/api/summarize"), and answers it or passes.
    using Route =
        std::function<std::optional<HttpResponse>(const HttpRequest& request, const QByteArray& path)>;

    struct Account {
        QString email = QStringLiteral("anna@example.ru");
        QString password = QStringLiteral("correct-horse");
        bool verified = true;
        bool deletionPending = false;
        bool codeCancellable = true;
    };

    static constexpr const char* verificationCode = "123456";
    static constexpr const char* cancelCode = "654321";
    static constexpr const char* exhaustedCode = "999999";
    static constexpr const char* purgeAfter = "2026-03-01T06:05:00Z";

    IdentityServerDouble();

    [[nodiscard]] QUrl baseURL() const { return m_server.url(QStringLiteral("/v4/api")); }
    [[nodiscard]] LoopbackHttpServer& server() { return m_server; }

    // Requests whose path (below the base) is exactly this one.
    [[nodiscard]] QList<HttpRequest> requestsTo(const QByteArray& path) const;
    [[nodiscard]] int countOf(const QByteArray& path) const { return int(requestsTo(path).size()); }

    void setAccount(Account account);
    [[nodiscard]] Account account() const;
    [[nodiscard]] QString accessToken() const;
    [[nodiscard]] QString refreshToken() const;
    // Makes the server forget the current access token, as when it expires.
    void expireAccessToken();
    // A fixed answer to "/auth/refresh" in place of the exchange (e.g. 401 or 503).
    void setRefreshStatus(std::optional<int> status);
    // How long the refresh exchange takes before it answers.
    void setRefreshDelay(std::chrono::milliseconds delay);
    void setLimitsBody(QByteArray body);
    // A fixed status for "/auth/logout" in place of 200.
    void setLogoutStatus(std::optional<int> status);
    [[nodiscard]] QSet<QString> revokedRefreshTokens() const;
    // Routes are asked in the order they were mounted; mount them before the first request.
    void mount(Route route);
    // "/api/diagnostics/events" accepts every batch, with or without a token (an offered token must
    // be the current one), and answers with the number of events; or this fixed answer instead.
    void setDiagnosticsAnswer(std::optional<HttpResponse> answer);
    void setDiagnosticsDelay(std::chrono::milliseconds delay);

private:
    HttpResponse answer(const HttpRequest& request);
    HttpResponse issueTokens();
    HttpResponse diagnostics(const HttpRequest& request, const nlohmann::json& body) const;
    bool authorised(const HttpRequest& request) const;

    mutable std::mutex m_mutex;
    Account m_account;
    int m_serial = 0;
    QString m_accessToken;
    QString m_refreshToken;
    std::optional<int> m_refreshStatus;
    std::optional<int> m_logoutStatus;
    std::chrono::milliseconds m_refreshDelay{0};
    QByteArray m_limitsBody;
    QSet<QString> m_revoked;
    QList<Route> m_routes;
    std::optional<HttpResponse> m_diagnosticsAnswer;
    std::chrono::milliseconds m_diagnosticsDelay{0};
    LoopbackHttpServer m_server;
};

} // namespace sorvel::test
