#pragma once

#include "HttpMessages.h"

#include <QString>
#include <nlohmann/json.hpp>

namespace sorvel::doubles::JsonAnswer {

// The server's base path; the client folds its last segment into paths that begin with it, so
// "/api/limits" arrives as "/v4/api/limits" and "/auth/me" as "/v4/api/auth/me".
inline constexpr const char* basePath = "/v4/api";

// The request's path below the base as the client wrote it ("/auth/login", "/api/limits"), or
// nothing when it is not below the base.
std::optional<QByteArray> pathBelowBase(const HttpRequest& request);

HttpResponse of(const nlohmann::json& body, int status = 200);
// {"detail": text}: the plain refusal, whose text the client keeps with the status.
HttpResponse detail(int status, const char* text);
// 404 {"detail": "Not found."}.
HttpResponse notFound();
// {"error": {"code": code, ...more}}: the identity refusal the client translates.
HttpResponse envelope(int status, const char* code, nlohmann::json more = nlohmann::json::object());
// 429 with the wait in the envelope and in Retry-After.
HttpResponse rateLimited(qint64 retryAfterSeconds);

// The request's body as a JSON object, or nothing when it is not one.
std::optional<nlohmann::json> objectBody(const HttpRequest& request);
// A string member, or nothing when it is missing or not a string.
std::optional<QString> text(const nlohmann::json& body, const char* key);

} // namespace sorvel::doubles::JsonAnswer
