// The development server's identity endpoints over any body: the first byte picks the path and
// the method, the rest is the body. Every request gets an answer with a JSON object, never an
// exception, and the state written afterwards reads back.

#include "FuzzSupport.h"
#include "ServerDoubles/IdentityEndpoints.h"

#include <nlohmann/json.hpp>

using namespace sorvel;

namespace {

struct Route {
    const char* path;
    const char* method;
};

constexpr Route routes[] = {
    {"/auth/register", "POST"},
    {"/auth/login", "POST"},
    {"/auth/verify-email", "POST"},
    {"/auth/resend-verification", "POST"},
    {"/auth/refresh", "POST"},
    {"/auth/logout", "POST"},
    {"/auth/me", "GET"},
    {"/auth/me", "PATCH"},
    {"/auth/me/change-password", "POST"},
    {"/auth/deletion", "POST"},
    {"/auth/deletion/cancel", "POST"},
    {"/auth/login", "GET"},
};

// Fixed secrets, so a seed can name the token and the code it sends.
doubles::IdentityEndpoints::Rules fixedRules() {
    doubles::IdentityEndpoints::Rules rules;
    rules.secret = [](doubles::IdentityEndpoints::Secret kind, int) {
        using S = doubles::IdentityEndpoints::Secret;
        switch (kind) {
        case S::verificationCode:
        case S::deletionCode:
            return QStringLiteral("123456");
        case S::accessToken:
            return QStringLiteral("access");
        case S::refreshToken:
            return QStringLiteral("refresh");
        default:
            return QStringLiteral("handle");
        }
    };
    return rules;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static doubles::IdentityEndpoints identity(fixedRules());
    const Route& route = routes[data[0] % std::size(routes)];
    doubles::HttpRequest request;
    request.method = route.method;
    request.target = QByteArray("/v4/api") + route.path;
    request.version = "HTTP/1.1";
    request.body = fuzz::bytes(data + 1, size - 1);
    request.headers = {{"Authorization", "Bearer access"}, {"X-Sorvel-Refresh-Token", "refresh"}};
    const std::optional<doubles::HttpResponse> response = identity.answer(route.path, request);
    fuzz::require(response.has_value(), "every identity path is answered");
    const auto body = nlohmann::json::parse(response->wholeBody().toStdString(), nullptr, false);
    fuzz::require(body.is_object(), "every answer is a JSON object");
    fuzz::require(response->status >= 200 && response->status < 500,
                  "refusals are the client's, not the server's");
    doubles::IdentityEndpoints restored(fixedRules());
    restored.restore(identity.save());
    fuzz::require(restored.save() == identity.save(), "the saved state reads back");
    return 0;
}
