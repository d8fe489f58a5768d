#pragma once

#include <QDebug>
#include <QString>
#include <ostream>

namespace sorvel::api {

// The refresh token exactly as the server issued it. Prints a fixed placeholder, never the token.
struct RefreshTokenCredential {
    QString rawValue;

    static QString description() { return QStringLiteral("<keychain-only-refresh-token>"); }

    friend bool operator==(const RefreshTokenCredential&, const RefreshTokenCredential&) = default;
};

// The two tokens of a signed-in session. Prints a fixed text, never a token.
struct AuthSession {
    QString accessToken;
    RefreshTokenCredential refreshToken;

    static QString description() {
        return QStringLiteral(
            "AuthSession(accessToken: <redacted>, refreshToken: <keychain-only-refresh-token>)");
    }

    friend bool operator==(const AuthSession&, const AuthSession&) = default;
};

// The handle of a pending e-mail verification, sent back with the code.
struct RegistrationAcceptance {
    QString verificationHandle;

    friend bool operator==(const RegistrationAcceptance&, const RegistrationAcceptance&) = default;
};

inline QDebug operator<<(QDebug debug, const RefreshTokenCredential&) {
    return debug.noquote() << RefreshTokenCredential::description();
}
inline QDebug operator<<(QDebug debug, const AuthSession&) {
    return debug.noquote() << AuthSession::description();
}
inline std::ostream& operator<<(std::ostream& out, const RefreshTokenCredential&) {
    return out << RefreshTokenCredential::description().toStdString();
}
inline std::ostream& operator<<(std::ostream& out, const AuthSession&) {
    return out << AuthSession::description().toStdString();
}

} // namespace sorvel::api
