#pragma once

#include "APIEndpoint.h"
#include "APIResponses.h"
#include "ImportSupportRecords.h"

#include <optional>

namespace sorvel::api::ImportSupportEndpoints {

// The plan read-out and the integrations, bearer with one refresh, the client's default wait.
// An empty body or null gives no plan.
APIEndpoint<std::optional<ImportBillingPlanResponse>> plan();
APIEndpoint<ImportIntegrationsPageResponse> integrations();
APIEndpoint<ImportIntegrationConnectResponse> connectIntegration(ImportIntegrationProvider provider);
APIEndpoint<EmptyResponse> joinWaitlist(ImportIntegrationProvider provider,
                                        const ImportIntegrationWaitlistRequest& request);

} // namespace sorvel::api::ImportSupportEndpoints
