/*
 * Describes the billing and integration requests as endpoint values; nothing is sent here. The
 * response type of each endpoint decides how its answer is decoded, and the two calls for a single
 * provider share one path builder.
 */
#include "ImportSupportEndpoints.h"

#include "APIRequestBuilder.h"

namespace sorvel::api::ImportSupportEndpoints {
namespace {

// For notion and "connect" this gives /api/integrations/notion/connect. The step is joined as it
// is, without escaping, so pass only plain literals.
QString integrationPath(ImportIntegrationProvider provider, const char* step) {
    return QStringLiteral("/api/integrations/") + APIRequestBuilder::pathSegment(rawValue(provider)) +
           QLatin1Char('/') + QLatin1String(step);
}

} // namespace

APIEndpoint<std::optional<ImportBillingPlanResponse>> plan() {
    return APIEndpoint<std::optional<ImportBillingPlanResponse>>(
        HTTPMethod::get, QStringLiteral("/api/billing/plan"), {}, {}, std::nullopt,
        APIAuthRequirement::bearer(true), std::nullopt);
}

APIEndpoint<ImportIntegrationsPageResponse> integrations() {
    return APIEndpoint<ImportIntegrationsPageResponse>(HTTPMethod::get, QStringLiteral("/api/integrations"),
                                                       {}, {}, std::nullopt, APIAuthRequirement::bearer(true),
                                                       std::nullopt);
}

// The provider travels in the path, so this POST has no body.
APIEndpoint<ImportIntegrationConnectResponse> connectIntegration(ImportIntegrationProvider provider) {
    return APIEndpoint<ImportIntegrationConnectResponse>(
        HTTPMethod::post, integrationPath(provider, "connect"), {}, {}, std::nullopt,
        APIAuthRequirement::bearer(true), std::nullopt);
}

// Built through json because it carries a body, which the request's to_json writes.
APIEndpoint<EmptyResponse> joinWaitlist(ImportIntegrationProvider provider,
                                        const ImportIntegrationWaitlistRequest& request) {
    return APIEndpoint<EmptyResponse>::json(HTTPMethod::post, integrationPath(provider, "waitlist"), request,
                                            {}, {}, APIAuthRequirement::bearer(true), std::nullopt);
}

} // namespace sorvel::api::ImportSupportEndpoints
