/*
 * Declares the bodies that the identity requests send and receive, along with their JSON
 * functions. The types are plain values without checks of their own; AuthService decides whether
 * an answer makes sense. IdentityErrorEnvelope is the common shape of an error body, from which
 * AuthService picks the typed error to throw. A record with a describe overload can be streamed to
 * QDebug and std::ostream through the templates at the end, and what they print is what describe
 * gives.
 */
#pragma once

#include "SorvelStorage/JsonCodec.h"

#include <QDebug>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

namespace sorvel::api {

// The identity endpoints' JSON records. Records that carry a password or a token print
// placeholders in place of those values.

struct LoginRequestDTO {
    QString email;
    QString password;
    friend bool operator==(const LoginRequestDTO&, const LoginRequestDTO&) = default;
};

// The same shape as RefreshResponseDTO but a separate type, so the answer to a sign-in can't be
// passed where that of a refresh is meant.
struct LoginResponseDTO {
    QString accessToken;
    QString refreshToken;
    friend bool operator==(const LoginResponseDTO&, const LoginResponseDTO&) = default;
};

struct RefreshResponseDTO {
    QString accessToken;
    QString refreshToken;
    friend bool operator==(const RefreshResponseDTO&, const RefreshResponseDTO&) = default;
};

// The answer may leave out any member; for emailVerified, absent means not told, which is not the
// same as false.
struct AuthMeResponseDTO {
    std::optional<QString> id;
    std::optional<QString> email;
    std::optional<QString> name;
    std::optional<QString> avatar;
    std::optional<bool> emailVerified;
    friend bool operator==(const AuthMeResponseDTO&, const AuthMeResponseDTO&) = default;
};

// Set the fields to change and leave the others absent; an empty string counts as set.
struct UpdateProfileRequestDTO {
    std::optional<QString> name;
    std::optional<QString> avatar;
    std::optional<QString> language;
    friend bool operator==(const UpdateProfileRequestDTO&, const UpdateProfileRequestDTO&) = default;
};

struct ChangePasswordRequestDTO {
    QString currentPassword;
    QString newPassword;
    friend bool operator==(const ChangePasswordRequestDTO&, const ChangePasswordRequestDTO&) = default;
};

// Private to the identity service on the wire, public here so tests and the server double share them.
struct RegisterRequestDTO {
    QString email;
    QString password;
    // Starts false, so consent has to be given by the caller explicitly.
    bool acceptPrivacy = false;
};

struct RegistrationAcceptedDTO {
    // AuthService takes the answer as a success when this is true and the handle is not empty.
    bool accepted = false;
    QString verificationHandle;
};

struct VerifyEmailRequestDTO {
    QString code;
    QString verificationHandle;
};

struct ResendVerificationRequestDTO {
    QString verificationHandle;
};

struct AccountDeletionRequestDTO {
    QString password;
};

struct AccountDeletionAcceptedDTO {
    // AuthService expects "deletion_pending" here, with a purgeAfter that parses as a server date.
    QString status;
    QString purgeAfter;
};

struct CancelDeletionRequestDTO {
    QString email;
    QString password;
    QString code;
};

struct DeletionStatusDTO {
    // AuthService expects "active" once a deletion is cancelled.
    QString status;
};

// {"error": {code, verification_handle?, purge_after?, code_cancellable?, retry_after?}}.
struct IdentityErrorEnvelope {
    struct Detail {
        QString code;
        std::optional<QString> verificationHandle;
        std::optional<QString> purgeAfter;
        // Optional so that a missing flag can be told from false: AuthService refuses a pending
        // deletion without it.
        std::optional<bool> codeCancellable;
        // A whole number or absent; a fraction makes read reject the whole envelope.
        std::optional<qint64> retryAfter;
    };
    Detail error;

    // Nothing when the text is not such an envelope (not JSON, a member missing or mistyped).
    static std::optional<IdentityErrorEnvelope> read(const QString& bodyText);
};

// nlohmann finds these by argument-dependent lookup, so they must stay in the records' namespace.
// Many records go one way alone: requests are written, answers read.
void to_json(nlohmann::json& j, const LoginRequestDTO& value);
void from_json(const nlohmann::json& j, LoginRequestDTO& value);
void to_json(nlohmann::json& j, const LoginResponseDTO& value);
void from_json(const nlohmann::json& j, LoginResponseDTO& value);
void to_json(nlohmann::json& j, const RefreshResponseDTO& value);
void from_json(const nlohmann::json& j, RefreshResponseDTO& value);
void from_json(const nlohmann::json& j, AuthMeResponseDTO& value);
void to_json(nlohmann::json& j, const UpdateProfileRequestDTO& value);
void to_json(nlohmann::json& j, const ChangePasswordRequestDTO& value);
void to_json(nlohmann::json& j, const RegisterRequestDTO& value);
void from_json(const nlohmann::json& j, RegistrationAcceptedDTO& value);
void to_json(nlohmann::json& j, const VerifyEmailRequestDTO& value);
void to_json(nlohmann::json& j, const ResendVerificationRequestDTO& value);
void to_json(nlohmann::json& j, const AccountDeletionRequestDTO& value);
void from_json(const nlohmann::json& j, AccountDeletionAcceptedDTO& value);
void to_json(nlohmann::json& j, const CancelDeletionRequestDTO& value);
void from_json(const nlohmann::json& j, DeletionStatusDTO& value);

// Printable forms with the secrets replaced.
QString describe(const LoginRequestDTO& value);
// The overloads for the two token answers take the record to be chosen by type, though its values
// are not printed.
QString describe(const LoginResponseDTO& value);
QString describe(const RefreshResponseDTO& value);
QString describe(const RegisterRequestDTO& value);
QString describe(const AccountDeletionRequestDTO& value);
QString describe(const CancelDeletionRequestDTO& value);
QString describe(const ChangePasswordRequestDTO& value);

// The requires clause limits the operator to types for which describe compiles. Without it this
// template would match every type streamed to QDebug and clash with Qt's own operators.
template <typename T>
requires requires(const T& value) {
    describe(value);
}
// noquote prints the text as describe built it, without the quotes and escapes QDebug puts around
// strings.
QDebug operator<<(QDebug debug, const T& value) {
    return debug.noquote() << describe(value);
}
template <typename T>
requires requires(const T& value) {
    describe(value);
}
// Goes through UTF-8, so Cyrillic text comes out whole on a UTF-8 stream.
std::ostream& operator<<(std::ostream& out, const T& value) {
    return out << describe(value).toStdString();
}

} // namespace sorvel::api
