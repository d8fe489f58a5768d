#pragma once

#include "ImportSupportRecords.h"

#include <qcoro/qcorotask.h>
#include <vector>

namespace sorvel::api {

// The account's plan and usage and its integrations. Failures are the client's APIError
// unchanged; nothing is retried or cached.
class ImportSupportBackendAPI {
public:
    virtual ~ImportSupportBackendAPI() = default;

    // APIError::decoding "Billing plan response was empty." for an empty body or null.
    virtual QCoro::Task<ImportBillingPlanResponse> loadBillingPlan() const = 0;
    // The same read-out, condensed; one request.
    virtual QCoro::Task<ImportPlanUsage> loadPlanUsage() const = 0;
    virtual QCoro::Task<std::vector<ImportIntegration>> listIntegrations() const = 0;
    // The address to open, as the server sent it once it passed the https check.
    virtual QCoro::Task<QString> connectIntegration(ImportIntegrationProvider provider) const = 0;
    virtual QCoro::Task<> joinWaitlist(ImportIntegrationProvider provider) const = 0;
};

} // namespace sorvel::api
