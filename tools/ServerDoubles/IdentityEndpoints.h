#pragma once

#include "HttpMessages.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>

namespace sorvel::doubles {

// The product's identity endpoints ("/auth/..." below the base) over accounts of its own:
// registration confirmed by an e-mail code, sign-in, one session per account whose tokens rotate
// at every refresh and expire, profile and password changes, sign-out and the deletion request
// with its cancellation code, with the server's refusals and rate limits. Passwords are kept as
// salted PBKDF2 digests and tokens as SHA-256 digests, never as given. Not thread-safe: its owner
// serialises the calls.
class IdentityEndpoints {
public:
    enum class Secret {
        accessToken,
        refreshToken,
        accountId,
        signInHandle,
        registrationHandle,
        resentHandle,
        verificationCode,
        deletionCode
    };

    struct Rules {
        // A fresh secret of that kind; serial counts the secrets made so far.
        std::function<QString(Secret, int serial)> secret;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        std::chrono::seconds accessLifetime{15 * 60};
        std::chrono::seconds refreshLifetime{30 * 24 * 3600};
        std::chrono::seconds codeLifetime{15 * 60};
        std::chrono::seconds deletionGrace{30 * 24 * 3600};
        // Wrong passwords per address within the window before sign-in is refused for a while.
        int signInFailures = 5;
        std::chrono::seconds signInWindow{10 * 60};
        std::chrono::seconds resendPause{30};
        // Wrong codes a code survives.
        int codeAttempts = 5;
    };

    // A message the server would send by e-mail: the code and what it is for.
    struct Mail {
        QString email;
        QString purpose;
        QString code;
    };

    // Random secrets and the real clock.
    static Rules liveRules();

    explicit IdentityEndpoints(Rules rules);

    // The answer to a request below the base, or nothing when its path is none of these.
    std::optional<HttpResponse> answer(const QByteArray& path, const HttpRequest& request);
    // The account whose current access token the request carries, by e-mail.
    [[nodiscard]] std::optional<QString> bearerAccount(const HttpRequest& request) const;

    // Called with every code the server sends.
    void onMail(std::function<void(const Mail&)> listener) { m_mailListener = std::move(listener); }
    // Called with the e-mail of every sign-in that opened a session (a password or a code).
    void onSignIn(std::function<void(const QString&)> listener) { m_signInListener = std::move(listener); }

    // What an account shows of itself to the server's staff, in no particular order.
    struct AccountView {
        QString id;
        QString email;
        QString name;
        bool verified = false;
    };
    [[nodiscard]] QList<AccountView> accounts() const;

    // Accounts made without the sign-up steps (a test's preset account).
    void putAccount(const QString& email, const QString& password, bool verified);
    void setDeletionPending(const QString& email, bool pending, bool codeCancellable = true);
    [[nodiscard]] bool isVerified(const QString& email) const;
    [[nodiscard]] bool isDeletionPending(const QString& email) const;
    // The tokens issued last, as sent (kept in memory only).
    [[nodiscard]] QString lastAccessToken() const { return m_lastAccess; }
    [[nodiscard]] QString lastRefreshToken() const { return m_lastRefresh; }
    // Every access token stops opening the bearer endpoints, as when they expire.
    void expireAccessTokens();

    // The whole state, for the owner to keep on disk; restore() takes what save() gave.
    [[nodiscard]] nlohmann::json save() const;
    void restore(const nlohmann::json& state);

private:
    struct Account {
        QString id;
        QString email;
        QString passwordSalt;
        QString passwordDigest;
        bool verified = false;
        QString name;
        QString avatar;
        QString language;
        std::optional<QDateTime> purgeAfter;
        bool codeCancellable = true;
        QString deletionCode;
        int deletionAttempts = 0;
        // The session: digests of its tokens and their ends.
        QString accessDigest;
        QDateTime accessExpires;
        QString refreshDigest;
        QDateTime refreshExpires;
        QList<QDateTime> signInFailures;
    };
    struct Verification {
        QString email;
        QString code;
        QDateTime expires;
        QDateTime sent;
        int attempts = 0;
    };

    HttpResponse login(const nlohmann::json& body);
    HttpResponse registerAccount(const nlohmann::json& body);
    HttpResponse verifyEmail(const nlohmann::json& body);
    HttpResponse resendVerification(const nlohmann::json& body);
    HttpResponse refresh(const HttpRequest& request);
    HttpResponse logout(const HttpRequest& request);
    HttpResponse cancelDeletion(const nlohmann::json& body);
    HttpResponse requestDeletion(Account& account, const nlohmann::json& body);
    HttpResponse updateProfile(Account& account, const nlohmann::json& body);
    HttpResponse changePassword(Account& account, const nlohmann::json& body);
    HttpResponse me(const Account& account) const;

    HttpResponse issueSession(Account& account);
    HttpResponse startVerification(const QString& email, Secret handleKind, const QString& purpose,
                                   int status);
    void sendDeletionCode(Account& account);
    Account* accountWithToken(const HttpRequest& request);
    const Account* accountWithToken(const HttpRequest& request) const;
    Account* find(const QString& email);
    const Account* find(const QString& email) const;
    [[nodiscard]] bool passwordMatches(const Account& account, const QString& password) const;
    void setPassword(Account& account, const QString& password);
    QString secret(Secret kind);
    void mail(const QString& email, const QString& purpose, const QString& code);

    Rules m_rules;
    int m_serial = 0;
    QHash<QString, Account> m_accounts;
    QHash<QString, Verification> m_verifications;
    QString m_lastAccess;
    QString m_lastRefresh;
    std::function<void(const Mail&)> m_mailListener;
    std::function<void(const QString&)> m_signInListener;
};

} // namespace sorvel::doubles
