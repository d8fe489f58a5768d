/*
 * Answers get built through of(), so bodies share one serialiser, while the readers return nothing
 * for unusable input instead of throwing.
 */
#include "JsonAnswer.h"

namespace sorvel::doubles::JsonAnswer {

std::optional<QByteArray> pathBelowBase(const HttpRequest& request) {
    const QByteArray path = request.path();
    const QByteArray base(basePath);
    // The added slash keeps a longer name such as "/v4/apiary" from passing as the base.
    if (!path.startsWith(base + '/')) return std::nullopt;
    const QByteArray below = path.mid(base.size());
    // "/v4/api/limits" is cut to "/limits" here and gets its "/api" back; "/v4/api/auth/me" stays
    // "/auth/me".
    return below.startsWith("/auth/") ? below : "/api" + below;
}

HttpResponse of(const nlohmann::json& body, int status) {
    return HttpResponse::json(QByteArray::fromStdString(body.dump()), status);
}

HttpResponse detail(int status, const char* text) {
    return of(nlohmann::json{{"detail", text}}, status);
}

HttpResponse notFound() {
    return detail(404, "Not found.");
}

HttpResponse envelope(int status, const char* code, nlohmann::json more) {
    // Set last, so a "code" already in more is overwritten.
    more["code"] = code;
    return of(nlohmann::json{{"error", std::move(more)}}, status);
}

HttpResponse rateLimited(qint64 retryAfterSeconds) {
    return envelope(429, "rate_limited", {{"retry_after", retryAfterSeconds}})
        .withHeader("Retry-After", QByteArray::number(retryAfterSeconds));
}

std::optional<nlohmann::json> objectBody(const HttpRequest& request) {
    // With exceptions off, malformed text parses to a discarded value, which the object check
    // below refuses.
    nlohmann::json body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
    if (!body.is_object()) return std::nullopt;
    return body;
}

std::optional<QString> text(const nlohmann::json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace sorvel::doubles::JsonAnswer
