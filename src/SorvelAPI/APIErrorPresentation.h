#pragma once

#include "APIErrorContext.h"

#include <QString>
#include <exception>
#include <optional>

namespace sorvel::api {

class APIError;

// One short Russian sentence for any failure of a server call, never showing technical text.
// Pure: any thread.
namespace APIErrorPresentation {

inline const QString genericMessage = QStringLiteral("Не удалось выполнить действие. Попробуй ещё раз.");
inline const QString sessionExpiredMessage = QStringLiteral("Сессия истекла. Войди снова.");
inline const QString unreadableResponseMessage =
    QStringLiteral("Сервер прислал ответ, который приложение не смогло прочитать. Попробуй ещё раз.");
inline const QString sessionPrefix = QStringLiteral("Сессия истекла. Войди заново, чтобы ");
inline const QString connectionFallbackMessage =
    QStringLiteral("Не удалось связаться с сервером. Проверь соединение и попробуй ещё раз.");

QString userMessage(const APIError& error, const APIErrorContext& context);
QString httpMessage(int statusCode, const std::optional<QString>& body, const APIErrorContext& context);
QString sessionMessage(const std::optional<QString>& action);
// The server's text when it may be shown, a known code's sentence, or nothing.
std::optional<QString> safeBackendMessage(const std::optional<QString>& text);
QString backendCode(const QString& text);
std::optional<QString> backendCodeMessage(const QString& code);
// The first showable text inside a JSON object or array.
std::optional<QString> fieldErrorMessage(const QString& text);
bool isMachineCode(const QString& text);
// Takes lower-cased text.
bool isTechnicalMessage(const QString& lowercased);

// For a URL-loading failure (domain "NSURLErrorDomain"): its sentence; anything else: the
// connection fallback.
QString transportMessage(const std::exception& error);

// What ended an event stream (the client's own error, a decoding failure, anything else thrown)
// as the client's own error, shown in the same words as a failed call.
APIError streamFailure(std::exception_ptr failure);
QString transportMessageForCode(int urlErrorCode);
// A stored sentence, unless it is empty or technical.
QString transportMessage(const QString& storedMessage);

} // namespace APIErrorPresentation
} // namespace sorvel::api
