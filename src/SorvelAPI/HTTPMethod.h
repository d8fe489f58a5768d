#pragma once

#include <QString>
#include <optional>

namespace sorvel::api {

enum class HTTPMethod { get, post, put, patch, delete_ };

QString rawValue(HTTPMethod method);
// Exact, case-sensitive match of "GET", "POST", "PUT", "PATCH" or "DELETE".
std::optional<HTTPMethod> httpMethodFromRawValue(const QString& raw);

} // namespace sorvel::api
