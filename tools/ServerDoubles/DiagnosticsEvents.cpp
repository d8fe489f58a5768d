/*
 * Takes a batch by checking method, then token, then body shape, and counts the elements of
 * "events" without looking into them or keeping them.
 */
#include "DiagnosticsEvents.h"

#include "JsonAnswer.h"

namespace sorvel::doubles::DiagnosticsEvents {

HttpResponse answer(const HttpRequest& request, bool offeredTokenIsCurrent) {
    if (request.method != "POST") return JsonAnswer::detail(405, "Method not allowed");
    if (request.header("Authorization") && !offeredTokenIsCurrent)
        return JsonAnswer::detail(401, "Authentication required");
    const std::optional<nlohmann::json> body = JsonAnswer::objectBody(request);
    // An empty array is still a batch and is answered with accepted 0.
    if (!body || !body->contains("events") || !(*body)["events"].is_array())
        return JsonAnswer::detail(400, "bad batch");
    return JsonAnswer::of(nlohmann::json{{"accepted", (*body)["events"].size()}});
}

} // namespace sorvel::doubles::DiagnosticsEvents
