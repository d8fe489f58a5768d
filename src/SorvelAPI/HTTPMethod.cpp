#include "HTTPMethod.h"

#include <array>

namespace sorvel::api {
namespace {

constexpr std::array<std::pair<HTTPMethod, const char*>, 5> methods = {{
    {HTTPMethod::get, "GET"},
    {HTTPMethod::post, "POST"},
    {HTTPMethod::put, "PUT"},
    {HTTPMethod::patch, "PATCH"},
    {HTTPMethod::delete_, "DELETE"},
}};

} // namespace

QString rawValue(HTTPMethod method) {
    for (const auto& [value, raw] : methods) {
        if (value == method) return QLatin1String(raw);
    }
    return {};
}

std::optional<HTTPMethod> httpMethodFromRawValue(const QString& raw) {
    for (const auto& [value, text] : methods) {
        if (raw == QLatin1String(text)) return value;
    }
    return std::nullopt;
}

} // namespace sorvel::api
