/*
 * Converts the identity records to and from the server's snake_case JSON, reads the server's error
 * body, and prints records with their secrets masked. Reading goes through field for members that
 * must be there and optionalField for those that may be missing. The error envelope is the one
 * reader that turns a decoding failure into an empty result; in the other readers the failure
 * reaches the caller.
 */
#include "AuthRecords.h"

#include "APIJSONDecoder.h"

namespace sorvel::api {
namespace {

using sorvel::json::field;
using sorvel::json::optionalField;
using sorvel::json::putOptional;

// Stands in for each password and token in the describe functions below.
const QString hidden = QStringLiteral("<redacted>");

// A whole JSON number only: nlohmann would otherwise cut 30.5 to 30.
std::optional<qint64> optionalInteger(const nlohmann::json& object, const char* key) {
    // Missing and null both count as no value; a value of another type is a failure, not an
    // absence.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    // The check comes before get because get converts floating numbers without complaint. So 30 is
    // read, while 30.5, 30.0 and "30" are refused.
    if (!it->is_number_integer())
        throw DecodingError(DecodingError::Kind::typeMismatch, {QLatin1String(key)},
                            QStringLiteral("Expected a whole number"));
    return it->get<qint64>();
}

} // namespace

void to_json(nlohmann::json& j, const LoginRequestDTO& value) {
    // Assigning an object first discards whatever j held, so no older member can slip into the
    // body. The other writers do the same.
    j = nlohmann::json::object();
    j["email"] = value.email;
    j["password"] = value.password;
}
void from_json(const nlohmann::json& j, LoginRequestDTO& value) {
    value.email = field<QString>(j, "email");
    value.password = field<QString>(j, "password");
}
void to_json(nlohmann::json& j, const LoginResponseDTO& value) {
    j = nlohmann::json::object();
    j["access_token"] = value.accessToken;
    j["refresh_token"] = value.refreshToken;
}
void from_json(const nlohmann::json& j, LoginResponseDTO& value) {
    value.accessToken = field<QString>(j, "access_token");
    value.refreshToken = field<QString>(j, "refresh_token");
}
void to_json(nlohmann::json& j, const RefreshResponseDTO& value) {
    j = nlohmann::json::object();
    j["access_token"] = value.accessToken;
    j["refresh_token"] = value.refreshToken;
}
void from_json(const nlohmann::json& j, RefreshResponseDTO& value) {
    value.accessToken = field<QString>(j, "access_token");
    value.refreshToken = field<QString>(j, "refresh_token");
}
// Each member may be missing, so an empty object reads as a record with nothing set and a caller
// has to check each field it needs.
void from_json(const nlohmann::json& j, AuthMeResponseDTO& value) {
    value.id = optionalField<QString>(j, "id");
    value.email = optionalField<QString>(j, "email");
    value.name = optionalField<QString>(j, "name");
    value.avatar = optionalField<QString>(j, "avatar");
    value.emailVerified = optionalField<bool>(j, "email_verified");
}
void to_json(nlohmann::json& j, const UpdateProfileRequestDTO& value) {
    // Starting from an object keeps a request with no field set an object, where an untouched j
    // would be null.
    j = nlohmann::json::object();
    putOptional(j, "name", value.name);
    putOptional(j, "avatar", value.avatar);
    putOptional(j, "language", value.language);
}
void to_json(nlohmann::json& j, const ChangePasswordRequestDTO& value) {
    j = nlohmann::json::object();
    j["current_password"] = value.currentPassword;
    j["new_password"] = value.newPassword;
}
void to_json(nlohmann::json& j, const RegisterRequestDTO& value) {
    j = nlohmann::json::object();
    j["email"] = value.email;
    j["password"] = value.password;
    j["accept_privacy"] = value.acceptPrivacy;
}
// Checks the types, not the meaning: accepted false or an empty handle reads without error here,
// and AuthService refuses it afterwards.
void from_json(const nlohmann::json& j, RegistrationAcceptedDTO& value) {
    value.accepted = field<bool>(j, "accepted");
    value.verificationHandle = field<QString>(j, "verification_handle");
}
void to_json(nlohmann::json& j, const VerifyEmailRequestDTO& value) {
    j = nlohmann::json::object();
    j["code"] = value.code;
    j["verification_handle"] = value.verificationHandle;
}
void to_json(nlohmann::json& j, const ResendVerificationRequestDTO& value) {
    j = nlohmann::json::object();
    j["verification_handle"] = value.verificationHandle;
}
void to_json(nlohmann::json& j, const AccountDeletionRequestDTO& value) {
    j = nlohmann::json::object();
    j["password"] = value.password;
}
void from_json(const nlohmann::json& j, AccountDeletionAcceptedDTO& value) {
    value.status = field<QString>(j, "status");
    // Kept as text; AuthService parses it and fails the call if it is no date.
    value.purgeAfter = field<QString>(j, "purge_after");
}
void to_json(nlohmann::json& j, const CancelDeletionRequestDTO& value) {
    j = nlohmann::json::object();
    j["email"] = value.email;
    j["password"] = value.password;
    j["code"] = value.code;
}
void from_json(const nlohmann::json& j, DeletionStatusDTO& value) {
    value.status = field<QString>(j, "status");
}

// Lets a caller try any error body, such as a proxy's HTML page, without handling decoding errors.
// Members beyond the five known ones are not looked at.
std::optional<IdentityErrorEnvelope> IdentityErrorEnvelope::read(const QString& bodyText) {
    try {
        const nlohmann::json document = APIJSONDecoder::parse(bodyText.toUtf8());
        const nlohmann::json& detail = field<nlohmann::json>(document, "error");
        IdentityErrorEnvelope envelope;
        // The one member of the detail that must be there, as callers choose the outcome by it.
        envelope.error.code = field<QString>(detail, "code", {QStringLiteral("error")});
        envelope.error.verificationHandle = optionalField<QString>(detail, "verification_handle");
        envelope.error.purgeAfter = optionalField<QString>(detail, "purge_after");
        envelope.error.codeCancellable = optionalField<bool>(detail, "code_cancellable");
        envelope.error.retryAfter = optionalInteger(detail, "retry_after");
        return envelope;
    } catch (const std::exception&) {
        // It is all or nothing: a body with a good code but a retry_after of 30.5 loses the code
        // too, and the caller sees no envelope.
        return std::nullopt;
    }
}

QString describe(const LoginRequestDTO& value) {
    // Both values go in through one arg call, which doesn't search inserted text again: an e-mail
    // holding "%2" stays as typed. Two chained calls would put the next value into it.
    return QStringLiteral("LoginRequestDTO(email: %1, password: %2)").arg(value.email, hidden);
}
QString describe(const LoginResponseDTO&) {
    // The parameter has no name because nothing of the record is printed; %1 appears twice and one
    // arg call fills both places.
    return QStringLiteral("LoginResponseDTO(accessToken: %1, refreshToken: %1)").arg(hidden);
}
QString describe(const RefreshResponseDTO&) {
    return QStringLiteral("RefreshResponseDTO(accessToken: %1, refreshToken: %1)").arg(hidden);
}
QString describe(const RegisterRequestDTO& value) {
    return QStringLiteral("RegisterRequestDTO(email: %1, password: %2, acceptPrivacy: %3)")
        .arg(value.email, hidden, value.acceptPrivacy ? QStringLiteral("true") : QStringLiteral("false"));
}
QString describe(const AccountDeletionRequestDTO&) {
    return QStringLiteral("AccountDeletionRequestDTO(password: %1)").arg(hidden);
}
QString describe(const CancelDeletionRequestDTO& value) {
    return QStringLiteral("CancelDeletionRequestDTO(email: %1, password: %2, code: %3)")
        .arg(value.email, hidden, value.code);
}
QString describe(const ChangePasswordRequestDTO&) {
    return QStringLiteral("ChangePasswordRequestDTO(currentPassword: %1, newPassword: %1)").arg(hidden);
}

} // namespace sorvel::api
