/*
 * Chooses the sentence a user sees for a failed call. userMessage branches on the error's case: a
 * status goes on to httpMessage, which may quote the server's body after it has passed the code
 * table and the filters for technical text, while transport text is filtered on its own. Failures
 * thrown by a stream enter through streamFailure, which turns them into an APIError so that they
 * later take the same path. The only shared state is a constant table built on first use.
 */
#include "APIErrorPresentation.h"

#include "APIError.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/JsonCodec.h"
#include "URLError.h"

#include <QHash>
#include <array>
#include <nlohmann/json.hpp>

namespace sorvel::api {

APIErrorContext APIErrorContext::standard() {
    return {std::nullopt, APIErrorPresentation::genericMessage, std::nullopt};
}

namespace APIErrorPresentation {
namespace {

// Matched as substrings of lower-cased text, so an entry with a capital letter would never match.
// A short or common entry would also hide ordinary sentences that happen to contain it.
constexpr std::array<const char*, 24> technicalMarkers = {
    "decodingerror",
    "nscocoaerrordomain",
    "nsurlerrordomain",
    "unexpected character",
    "request timed out",
    "the request failed",
    "the server returned http",
    "the internet connection",
    "connection refused",
    "connection reset",
    "internal server error",
    "operationalerror",
    "valueerror",
    "typeerror",
    "keyerror",
    "errno ",
    "sqlalchemy",
    "traceback",
    "exception",
    "error domain=",
    "osstatus",
    "/api/",
    "/users/",
    "file://",
};

const QHash<QString, QString>& backendCodeTexts() {
    // Built once, on the first call; the language makes that initialisation safe across threads.
    // Keys must be lower case because callers lower the text before the lookup.
    static const QHash<QString, QString> table = [] {
        const QString positive = QStringLiteral("Значение должно быть положительным числом.");
        const QString format = QStringLiteral("Значение указано в неподходящем формате.");
        return QHash<QString, QString>{
            {QStringLiteral("invalid_credentials"), QStringLiteral("Неверный email или пароль.")},
            {QStringLiteral("invalid_email"), QStringLiteral("Email указан в неверном формате.")},
            {QStringLiteral("email_already_taken"), QStringLiteral("Аккаунт с таким email уже существует.")},
            {QStringLiteral("password_too_short"), QStringLiteral("Пароль слишком короткий.")},
            {QStringLiteral("password_must_contain_letter_and_digit"),
             QStringLiteral("Пароль должен содержать хотя бы одну букву и одну цифру.")},
            {QStringLiteral("password_too_common"),
             QStringLiteral("Этот пароль слишком распространён — придумай посложнее.")},
            {QStringLiteral("registration_disabled"), QStringLiteral("Регистрация сейчас закрыта.")},
            {QStringLiteral("required"), QStringLiteral("Заполни обязательные поля.")},
            {QStringLiteral("unknown_plan"),
             QStringLiteral("Такого тарифа больше нет. Обнови страницу и выбери заново.")},
            {QStringLiteral("must_be_non_negative"), positive},
            {QStringLiteral("must_be_positive"), positive},
            {QStringLiteral("must_be_object"), format},
            {QStringLiteral("must_be_string_list"), format},
            {QStringLiteral("must_be_boolean"), format},
            {QStringLiteral("free_and_premium_must_stay_active"),
             QStringLiteral("Базовый и премиум-тарифы нельзя отключить.")},
            {QStringLiteral("invalid_provider"), QStringLiteral("Такой провайдер не поддерживается.")},
        };
    }();
    return table;
}

// Object values in ascending key order (nlohmann keeps UTF-8 keys sorted, which is code-point order).
void flattenedStrings(const nlohmann::json& value, QStringList& out) {
    // Only values are collected, so field names never reach the user; numbers, booleans and nulls
    // are skipped. {"email": ["invalid_email"]} yields the single string "invalid_email".
    if (value.is_string()) {
        out.append(QString::fromStdString(value.get<std::string>()));
    } else if (value.is_array() || value.is_object()) {
        for (const auto& element : value)
            flattenedStrings(element, out);
    }
}

// The server's own sentence, or a code's sentence, or nothing for technical text and codes.
std::optional<QString> showable(const QString& trimmed) {
    const QString lower = trimmed.toLower();
    // The table comes before the filters because known codes such as "invalid_email" look like
    // machine codes themselves and would be dropped below.
    if (auto text = backendCodeMessage(backendCode(lower))) return text;
    if (isTechnicalMessage(lower) || isMachineCode(backendCode(lower))) return std::nullopt;
    // The lower-cased copy serves only the checks; the user gets the server's own capitals.
    return trimmed;
}

} // namespace

QString userMessage(const APIError& error, const APIErrorContext& context) {
    switch (error.kind()) {
    case APIError::Case::httpStatus:
        return httpMessage(error.statusCode(), error.bodyText(), context);
    case APIError::Case::decoding:
    case APIError::Case::invalidResponse:
        return unreadableResponseMessage;
    case APIError::Case::transport:
        return transportMessage(error.text());
    case APIError::Case::missingAccessToken:
    case APIError::Case::refreshFailed:
    case APIError::Case::unauthorized:
        return sessionMessage(context.action);
    }
    // Reached only by a value outside the enum, as every case above returns.
    return genericMessage;
}

// The order decides who speaks. For 401, 403, 429 and 500 to 599 the status alone picks the
// sentence and the body is ignored. For the rest a showable body wins, so a 404 with
// "unknown_plan" gives the plan sentence, and the 404 and 413 texts serve only when the body
// offers nothing.
QString httpMessage(int statusCode, const std::optional<QString>& body, const APIErrorContext& context) {
    if (statusCode == 401) return sessionMessage(context.action);
    if (statusCode == 403)
        return context.forbidden.value_or(QStringLiteral("Недостаточно прав для этого действия."));
    if (statusCode == 429)
        return QStringLiteral("Слишком много запросов подряд. Подожди немного и попробуй снова.");
    if (statusCode >= 500 && statusCode <= 599)
        return QStringLiteral("Сервис временно недоступен. Мы уже знаем о проблеме — попробуй чуть позже.");
    const std::optional<QString> safe = safeBackendMessage(body);
    if (safe) return *safe;
    if (statusCode == 404) return QStringLiteral("Не нашли то, что нужно для этого действия.");
    if (statusCode == 413) return QStringLiteral("Файл слишком большой. Выбери файл поменьше.");
    return context.defaultMessage;
}

QString sessionMessage(const std::optional<QString>& action) {
    // An empty action counts as none; otherwise the sentence would break off after the prefix.
    if (!action || action->isEmpty()) return sessionExpiredMessage;
    return sessionPrefix + *action + QLatin1Char('.');
}

std::optional<QString> safeBackendMessage(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QString lower = trimmed.toLower();
    if (auto code = backendCodeMessage(backendCode(lower))) return code;
    // Text that starts like JSON is never shown raw: either a string inside it is showable or the
    // result is nothing, also when it does not parse.
    if (trimmed.startsWith(QLatin1Char('{')) || trimmed.startsWith(QLatin1Char('[')))
        return fieldErrorMessage(trimmed);
    return showable(trimmed);
}

QString backendCode(const QString& text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // "must_be_positive: limit" gives "must_be_positive"; text without a colon is returned whole,
    // trimmed. Case is kept, so callers lower the text first.
    return (colon < 0 ? text : text.left(colon)).trimmed();
}

std::optional<QString> backendCodeMessage(const QString& code) {
    const auto& table = backendCodeTexts();
    const auto it = table.constFind(code);
    if (it == table.cend()) return std::nullopt;
    return *it;
}

std::optional<QString> fieldErrorMessage(const QString& text) {
    const auto document = sorvel::json::tryParse(text.toUtf8());
    if (!document || !(document->is_object() || document->is_array())) return std::nullopt;
    QStringList strings;
    flattenedStrings(*document, strings);
    // The first string that passes wins, in document order for arrays and key order for objects.
    // With {"b": "required", "a": "x_y"}, "x_y" is tried first and refused as a machine code, then
    // "required" gives its sentence.
    for (const QString& candidate : strings) {
        const QString trimmed = candidate.trimmed();
        if (trimmed.isEmpty()) continue;
        if (auto text = showable(trimmed)) return text;
    }
    return std::nullopt;
}

bool isMachineCode(const QString& text) {
    // The underscore is what separates a code from a plain word: "rate_limited" is a code,
    // "forbidden" is not. A capital letter or a space also makes the answer false.
    if (text.isEmpty() || !text.contains(QLatin1Char('_'))) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-')) return false;
    }
    return true;
}

bool isTechnicalMessage(const QString& lowercased) {
    for (const char* marker : technicalMarkers) {
        if (lowercased.contains(QLatin1String(marker))) return true;
    }
    return false;
}

QString transportMessageForCode(int code) {
    switch (code) {
    case URLError::notConnectedToInternet:
        return QStringLiteral("Нет соединения с интернетом. Проверь сеть и попробуй ещё раз.");
    case URLError::timedOut:
        return QStringLiteral("Сервер не ответил вовремя. Проверь соединение и попробуй ещё раз.");
    case URLError::networkConnectionLost:
        return QStringLiteral("Соединение прервалось. Попробуй ещё раз.");
    // Codes that call for the same action from the user share one sentence, here a failed name
    // lookup in either form.
    case URLError::cannotFindHost:
    case URLError::dnsLookupFailed:
        return QStringLiteral("Не удалось найти сервер. Проверь соединение или настройки сети.");
    case URLError::cannotConnectToHost:
    case URLError::resourceUnavailable:
        return QStringLiteral("Сервер сейчас не отвечает. Попробуй чуть позже.");
    case URLError::secureConnectionFailed:
    case URLError::serverCertificateUntrusted:
    case URLError::serverCertificateHasBadDate:
    case URLError::serverCertificateNotYetValid:
    case URLError::serverCertificateHasUnknownRoot:
    case URLError::clientCertificateRejected:
    case URLError::clientCertificateRequired:
        return QStringLiteral("Не удалось установить защищённое соединение с сервером. Проверь дату на "
                              "компьютере и настройки сети.");
    case URLError::dataNotAllowed:
    case URLError::internationalRoamingOff:
        return QStringLiteral("Сеть недоступна из-за настроек подключения. Проверь их и попробуй ещё раз.");
    case URLError::appTransportSecurityRequiresSecureConnection:
        return QStringLiteral("Соединение заблокировано настройками безопасности системы.");
    case URLError::cancelled:
        return QStringLiteral("Запрос отменён.");
    default:
        return connectionFallbackMessage;
    }
}

QString transportMessage(const std::exception& error) {
    const auto* sorvel = dynamic_cast<const SorvelError*>(&error);
    // The code is read as a URL error number only within this domain; an APIError, for instance,
    // has small codes of its own and gets the fallback. The pointer form of dynamic_cast gives
    // null for a foreign exception instead of throwing.
    if (!sorvel || sorvel->domain() != QLatin1String("NSURLErrorDomain")) return connectionFallbackMessage;
    return transportMessageForCode(sorvel->code());
}

QString transportMessage(const QString& storedMessage) {
    const QString trimmed = storedMessage.trimmed();
    // Only the check uses lower case; a sentence that passes is returned as stored, without its
    // outer spaces.
    if (trimmed.isEmpty() || isTechnicalMessage(trimmed.toLower())) return connectionFallbackMessage;
    return trimmed;
}

APIError streamFailure(std::exception_ptr failure) {
    // Rethrowing is the way to learn the type behind an exception_ptr, which must not be null.
    // Handlers are tried from top to bottom, so the specific types have to stand before
    // std::exception.
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        return error;
    } catch (const DecodingError& error) {
        // This text is for traces; userMessage answers a decoding error with the fixed
        // unreadable-response sentence.
        return APIError::decoding(error.traceText());
    } catch (const std::exception& error) {
        // The sentence is chosen now, while the URL code is still known. It contains no technical
        // marker, so userMessage later passes it on unchanged.
        return APIError::transport(transportMessage(error));
    } catch (...) {
        return APIError::transport(connectionFallbackMessage);
    }
}

} // namespace APIErrorPresentation
} // namespace sorvel::api
