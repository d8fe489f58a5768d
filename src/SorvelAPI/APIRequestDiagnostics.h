#pragma once

#include "APIEndpoint.h"
#include "APIRequest.h"
#include "SorvelDiagnostics/DiagnosticsLogLevel.h"

#include <QDateTime>
#include <exception>
#include <optional>

namespace sorvel::api {

class APIError;

// The words of the request events and the readable text of an error body. Pure functions of
// their arguments (and the clock); none fails.
namespace APIRequestDiagnostics {

using Metadata = diagnostics::DiagnosticsMetadata;

inline constexpr qsizetype maxErrorBodyBytes = 4096;
inline constexpr int errorDetailLimit = 2000;
inline constexpr int responseBodyLimit = 4096;

// "api.request.<phase>", or "diagnostics.upload.request.<phase>" for the upload's own requests.
QString category(const QString& phase, const QString& declaredPath);
// method, path (decoded, no query), request_bytes, timeout_sec.
Metadata requestLogMetadata(const APIRequest& request);
QString elapsedMilliseconds(const QDateTime& start);
QString apiErrorCode(const APIError& error);
// "url_error_<code>" for a URL-loading error, else "transport".
QString transportErrorCode(const std::exception& error);
// error_detail, error_domain, error_underlying, and response_body for an httpStatus with text.
Metadata errorDetailMetadata(const std::exception& error);
// A short body's "detail", "message" or "error" text, the object as compact JSON, or the trimmed
// UTF-8 text; nothing for empty, longer than 4096 bytes, or not UTF-8.
std::optional<QString> errorBodyText(const QByteArray& body);
Metadata responseBodyMetadata(const QByteArray& body);
bool isTimeout(const std::exception& error);
// The warning's metadata when a protected request has no token.
Metadata missingAccessTokenMetadata(const AnyAPIEndpoint& endpoint);

} // namespace APIRequestDiagnostics
} // namespace sorvel::api
