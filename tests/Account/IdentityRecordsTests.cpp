/*
 * Pins down the values at the edge of the identity service: what its records print, how strictly
 * they decode, how HTTP errors become flow or deletion errors, and which Russian text a person
 * finally sees. No server is involved; errors and JSON bodies are built by hand and passed to the
 * conversion functions. The stages build on each other, since an error body is first classified by
 * its status and error code, and the resulting type then selects the text. Most checks are tables,
 * so a new case is usually one more row.
 */
#include "../SorvelAPI/APITestSupport.h"
#include "Account/DeletionCopy.h"
#include "Services/SessionFileError.h"
#include "Account/VerificationCopy.h"
#include "SorvelAPI/AccountDeletionError.h"
#include "SorvelAPI/AuthEndpoints.h"
#include "SorvelAPI/AuthFlowError.h"
#include "SorvelAPI/AuthService.h"
#include "SorvelAPI/KeychainTokenStoreError.h"
#include "support/ScopedEnvironment.h"

#include <QDebug>
#include <gtest/gtest.h>
#include <sstream>

namespace sorvel::test {
namespace {

using api::AccountDeletionError;
using api::APIError;
using api::AuthFlowError;

// Goes through the API's own decoder, so the tests see the same strictness as real responses. The
// type has to be named at the call, since it cannot be deduced from the argument.
template <typename T>
T decoded(const char* json) {
    return api::APIJSONCoding::makeDecoder().decode<T>(QByteArray(json));
}

// Guards against a secret slipping into a log through a record's print operator. Each secret is a
// recognisable literal, so one search over the joined output covers all the records.
TEST(IdentityRecordsTest, PrintedFormsNeverShowSecrets) {
    const api::AuthSession session{QStringLiteral("access-secret"), {QStringLiteral("refresh-secret")}};
    QString logged;
    // The QDebug temporary ends with this statement, so its text is complete in the string before
    // the stream output is appended.
    QDebug(&logged) << session << session.refreshToken
                    << api::LoginRequestDTO{QStringLiteral("a@b.ru"), QStringLiteral("pass-secret")}
                    << api::LoginResponseDTO{QStringLiteral("access-secret"),
                                             QStringLiteral("refresh-secret")}
                    << api::RefreshResponseDTO{QStringLiteral("access-secret"),
                                               QStringLiteral("refresh-secret")}
                    << api::AccountDeletionRequestDTO{QStringLiteral("pass-secret")}
                    << api::CancelDeletionRequestDTO{QStringLiteral("a@b.ru"), QStringLiteral("pass-secret"),
                                                     QStringLiteral("123456")};
    // The std::ostream operators are separate from the QDebug ones and could leak on their own, so
    // two records are printed this way too.
    std::ostringstream out;
    out << session << api::LoginRequestDTO{QStringLiteral("a@b.ru"), QStringLiteral("pass-secret")};
    logged += QString::fromStdString(out.str());
    for (const char* secret : {"access-secret", "refresh-secret", "pass-secret"})
        EXPECT_FALSE(logged.contains(QLatin1String(secret))) << secret;
    // Finding no secret would also be true of empty output. This line proves that the session was
    // printed, with placeholders where its tokens would be.
    EXPECT_TRUE(logged.contains(
        QStringLiteral("AuthSession(accessToken: <redacted>, refreshToken: <keychain-only-refresh-token>)")));
}

TEST(IdentityRecordsTest, ResponseRecordsDecodeStrictly) {
    // Every field of this record may be absent or null, but a value of the wrong type is still
    // refused: the id "7" decodes, while the number 7 throws.
    EXPECT_EQ(decoded<api::AuthMeResponseDTO>("{}"), api::AuthMeResponseDTO{});
    EXPECT_EQ(decoded<api::AuthMeResponseDTO>(R"({"email_verified":null,"id":"7"})").id, QStringLiteral("7"));
    EXPECT_THROW(decoded<api::AuthMeResponseDTO>(R"({"id":7})"), DecodingError);
    // Both tokens are required in the login and refresh answers. A missing refresh token and a
    // null one throw alike, so a session cannot be built from half an answer.
    EXPECT_THROW(decoded<api::LoginResponseDTO>(R"({"access_token":"a"})"), DecodingError);
    EXPECT_THROW(decoded<api::RefreshResponseDTO>(R"({"access_token":"a","refresh_token":null})"),
                 DecodingError);
    const auto encoder = api::APIJSONCoding::makeEncoder();
    // Unset fields are left out instead of being sent as null, so changing the language does not
    // touch the other two profile fields.
    EXPECT_EQ(encoder.encode(api::UpdateProfileRequestDTO{std::nullopt, std::nullopt, QStringLiteral("ru")}),
              QByteArray(R"({"language":"ru"})"));
    // The output is parsed before comparing, so the order of the keys does not matter.
    EXPECT_EQ(nlohmann::json::parse(
                  encoder.encode(api::ChangePasswordRequestDTO{QStringLiteral("a"), QStringLiteral("b")})
                      .toStdString()),
              (nlohmann::json{{"current_password", "a"}, {"new_password", "b"}}));
    const auto me = api::AuthEndpoints::me(api::AuthEndpointPaths::djangoIdentityDefaults());
    EXPECT_EQ(me.path, QStringLiteral("/auth/me"));
    EXPECT_EQ(me.authRequirement, api::APIAuthRequirement::bearer(true));
    EXPECT_EQ(api::AuthEndpoints::changePassword({}, api::AuthEndpointPaths::djangoIdentityDefaults()).path,
              QStringLiteral("/auth/me/change-password"));
}

TEST(IdentityRecordsTest, EveryErrorHasItsRussianText) {
    // Waiting times are rounded up to whole minutes: 90 seconds is a minute and a half and reads
    // as 2 minutes, so nobody is told to return too early. No time, or a time of 0, gives the
    // general "a bit later" text.
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {AuthFlowError::emailVerificationRequired(QStringLiteral("h")).userText(),
         QStringLiteral("Подтверди почту кодом из письма.")},
        {AuthFlowError::rateLimited(std::nullopt).userText(),
         QStringLiteral("Слишком много попыток. Попробуй чуть позже.")},
        {AuthFlowError::rateLimited(90).userText(),
         QStringLiteral("Слишком много попыток. Попробуй через 2 минуты.")},
        {AuthFlowError::accountDeletionPending(QDateTime::currentDateTimeUtc(), true).userText(),
         QStringLiteral("Аккаунт удаляется. Чтобы отменить, введи код из письма.")},
        {AuthFlowError::invalidVerification().userText(),
         QStringLiteral("Код не подошёл или уже был использован.")},
        {AccountDeletionError::rateLimited(0).userText(),
         QStringLiteral("Слишком много попыток. Попробуй чуть позже.")},
        {AccountDeletionError::rateLimited(90).userText(),
         QStringLiteral("Слишком много попыток. Попробуй через 2 минуты.")},
        {AccountDeletionError::invalidPassword().userText(), QStringLiteral("Пароль не подошёл.")},
        {AccountDeletionError::unavailable().userText(),
         QStringLiteral(
             "Удаление сейчас недоступно: его уже отменили, срок прошёл или этим аккаунтом занимается "
             "поддержка.")},
        {AccountDeletionError::invalidCode().userText(),
         QStringLiteral("Код не подошёл. Проверь последнее письмо об удалении.")},
        {AccountDeletionError::codeExhausted().userText(),
         QStringLiteral("Попытки кончились - код больше не действует. Напиши в поддержку: ") +
             api::AuthSupport::email() + QStringLiteral(".")},
        {proto::SessionFileError(proto::SessionFileError::Case::writeFailed, 5).userText(),
         QStringLiteral(
             "Не удалось запомнить вход на этом компьютере. Попробуй снова или сними галочку «Запомнить "
             "вход».")},
        {proto::SessionFileError(proto::SessionFileError::Case::deleteFailed, 5).userText(),
         QStringLiteral("Не удалось забыть вход на этом компьютере. Попробуй выйти ещё раз.")},
        {proto::SessionFileError(proto::SessionFileError::Case::unprotectedFile).userText(),
         QStringLiteral("Не удалось прочитать сохранённый вход. Войди снова с почтой и паролем.")},
        {api::KeychainTokenStoreError(api::KeychainTokenStoreError::Case::readFailed, 1).userText(),
         QStringLiteral("Не удалось прочитать сохранённый вход из связки ключей. Войди снова.")},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.text, row.expected);
    // The cancellable flag takes part in equality. The tables below compare with ==, so without it
    // a wrongly decoded flag would pass unnoticed.
    EXPECT_NE(
        AuthFlowError::accountDeletionPending(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC), true),
        AuthFlowError::accountDeletionPending(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC), false));
}

TEST(IdentityRecordsTest, FlowAndDeletionErrorsComeFromTheEnvelope) {
    auto http = [](int status, const char* body) {
        return APIError::httpStatus(status, 10, QString::fromUtf8(body));
    };
    const QDateTime march = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    // A 429 means a rate limit whatever its body says, even if it is not JSON or carries another
    // code. The wait is taken only from a whole number: 30 is kept, while 30.5 leaves it unset. A
    // verification error without a usable handle gives no flow error, because the code could not
    // be confirmed without one. A purge date with microseconds is cut to milliseconds, so .123456
    // becomes 123 ms.
    const struct {
        APIError error;
        std::optional<AuthFlowError> flow;
    } flows[] = {
        {http(429, "not json"), AuthFlowError::rateLimited(std::nullopt)},
        {http(429, R"({"error":{"code":"whatever","retry_after":30}})"), AuthFlowError::rateLimited(30)},
        {http(429, R"({"error":{"code":"rate_limited","retry_after":30.5}})"),
         AuthFlowError::rateLimited(std::nullopt)},
        {http(400, R"({"error":{"code":"rate_limited","retry_after":"30"}})"), std::nullopt},
        {http(403, R"({"error":{"code":"email_verification_required"}})"), std::nullopt},
        {http(403, R"({"error":{"code":"email_verification_required","verification_handle":""}})"),
         std::nullopt},
        {http(403, R"({"error":{"code":"email_verification_required","verification_handle":"h"}})"),
         AuthFlowError::emailVerificationRequired(QStringLiteral("h"))},
        {http(400, R"({"error":{"code":"invalid_verification"}})"), AuthFlowError::invalidVerification()},
        {http(400, R"({"error":{"code":"unknown"}})"), std::nullopt},
        {http(403, R"({"error":{"code":"account_deletion_pending","purge_after":"2026-03-01T10:00:00Z",)"
                   R"("code_cancellable":false}})"),
         AuthFlowError::accountDeletionPending(march, false)},
        {http(403,
              R"({"error":{"code":"account_deletion_pending","purge_after":"2026-03-01T10:00:00.123456Z",)"
              R"("code_cancellable":true}})"),
         AuthFlowError::accountDeletionPending(march.addMSecs(123), true)},
        {APIError::transport(QStringLiteral("x")), std::nullopt},
    };
    // The flow is empty when the error is not one of these cases; the row's trace text is printed
    // because the rows have no names.
    for (const auto& row : flows)
        EXPECT_EQ(api::AuthService::flowError(row.error), row.flow) << row.error.traceText().toStdString();
    // An unreadable purge date is not treated as an unknown error: the code was recognised but its
    // data is broken, so the conversion throws invalidResponse instead of returning an empty
    // result.
    try {
        (void)api::AuthService::flowError(http(
            403,
            R"({"error":{"code":"account_deletion_pending","purge_after":"tomorrow","code_cancellable":true}})"));
        // Reached only if nothing was thrown, which would otherwise let the test pass silently.
        FAIL();
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Case::invalidResponse);
    }

    // Deletion has its own set of codes and its own conversion. Here a rate limit is also
    // recognised by its code under a 400, with the wait of 5 kept, and an empty 429 body still
    // counts as one.
    const struct {
        APIError error;
        std::optional<AccountDeletionError> deletion;
    } deletions[] = {
        {http(429, ""), AccountDeletionError::rateLimited(std::nullopt)},
        {http(400, R"({"error":{"code":"invalid_password"}})"), AccountDeletionError::invalidPassword()},
        {http(400, R"({"error":{"code":"deletion_unavailable"}})"), AccountDeletionError::unavailable()},
        {http(400, R"({"error":{"code":"invalid_deletion_code"}})"), AccountDeletionError::invalidCode()},
        {http(400, R"({"error":{"code":"deletion_code_exhausted"}})"), AccountDeletionError::codeExhausted()},
        {http(400, R"({"error":{"code":"rate_limited","retry_after":5}})"),
         AccountDeletionError::rateLimited(5)},
        {http(400, R"({"error":{"code":"other"}})"), std::nullopt},
    };
    for (const auto& row : deletions)
        EXPECT_EQ(api::AuthService::deletionError(row.error), row.deletion);
}

TEST(IdentityRecordsTest, DeletionAndVerificationCopy) {
    // The zone is passed in so that the expected text does not depend on the machine: Moscow is
    // three hours ahead of UTC, so 06:05 becomes 09:05.
    const QTimeZone moscow("Europe/Moscow");
    const QDateTime purge(QDate(2026, 3, 1), QTime(6, 5), Qt::UTC);
    EXPECT_EQ(proto::DeletionCopy::date(purge, moscow), QStringLiteral("1 марта 2026, 09:05"));
    EXPECT_EQ(
        proto::DeletionCopy::pending({purge, true}, moscow),
        QStringLiteral("Аккаунт удаляется - сервер очистит его 1 марта 2026, 09:05. Чтобы отменить удаление, "
                       "введи код из письма."));
    // With the flag false the mailed code can no longer help, so the text names the support
    // address instead of asking for the code.
    EXPECT_EQ(proto::DeletionCopy::pending({purge, false}, moscow),
              QStringLiteral(
                  "Аккаунт удаляется - сервер очистит его 1 марта 2026, 09:05. Код больше не действует - "
                  "чтобы отменить удаление, напиши в поддержку: ") +
                  api::AuthSupport::email() + QStringLiteral("."));
    // The error is taken by value with its concrete type, because make_exception_ptr stores the
    // static type it is given and the copy functions choose their text by that type.
    auto ptr = [](auto error) { return std::make_exception_ptr(error); };
    EXPECT_EQ(proto::DeletionCopy::failure(ptr(APIError::transport(QStringLiteral("x")))),
              QStringLiteral("Нет связи с сервером. Проверь интернет и попробуй ещё раз."));
    EXPECT_EQ(proto::DeletionCopy::failure(ptr(AccountDeletionError::invalidPassword())),
              QStringLiteral("Пароль не подошёл."));
    // An exception of an unrelated type falls back to a general sentence, so its own message, here
    // "x", is not shown.
    EXPECT_EQ(proto::DeletionCopy::failure(ptr(std::runtime_error("x"))),
              QStringLiteral("Сервер не подтвердил удаление"));
    EXPECT_EQ(proto::VerificationCopy::failure(ptr(AuthFlowError::invalidVerification())),
              QStringLiteral(
                  "Код не подошёл или уже был использован. Если код уже приняли, вернись ко входу и войди с "
                  "почтой и паролем."));
    // An error that says nothing about the code itself gets the general retry text, not the one
    // about a wrong or used code.
    EXPECT_EQ(proto::VerificationCopy::failure(ptr(APIError::unauthorized())),
              QStringLiteral("Не получилось подтвердить почту. Попробуй ещё раз или вернись ко входу."));
}

} // namespace
} // namespace sorvel::test
