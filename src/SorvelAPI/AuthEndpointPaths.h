/*
 * Holds the set of server paths that the identity requests are built from, passed as one value so
 * that another set can be given in place of the defaults.
 */
#pragma once

#include <QString>

namespace sorvel::api {

// The server's identity paths, relative to the base address.
struct AuthEndpointPaths {
    QString loginPath;
    QString refreshPath;
    QString logoutPath;
    QString mePath;
    QString registerPath;
    QString verifyEmailPath;
    QString resendVerificationPath;
    QString deletionPath;
    QString deletionCancelPath;

    static AuthEndpointPaths djangoIdentityDefaults() {
        // Filled by position: the order must match the members' declaration. All are QStrings, so
        // a swapped pair still compiles.
        return {QStringLiteral("/auth/login"),
                QStringLiteral("/auth/refresh"),
                QStringLiteral("/auth/logout"),
                QStringLiteral("/auth/me"),
                QStringLiteral("/auth/register"),
                QStringLiteral("/auth/verify-email"),
                QStringLiteral("/auth/resend-verification"),
                QStringLiteral("/auth/deletion"),
                QStringLiteral("/auth/deletion/cancel")};
    }

    friend bool operator==(const AuthEndpointPaths&, const AuthEndpointPaths&) = default;
};

} // namespace sorvel::api
