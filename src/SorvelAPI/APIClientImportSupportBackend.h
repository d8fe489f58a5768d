#pragma once

#include "APIClient.h"
#include "ImportSupportBackendAPI.h"

namespace sorvel::api {

// The plan and integrations over the server client. A plain value; copies share the client.
class APIClientImportSupportBackend final : public ImportSupportBackendAPI {
public:
    explicit APIClientImportSupportBackend(APIClient apiClient);

    QCoro::Task<ImportBillingPlanResponse> loadBillingPlan() const override;
    QCoro::Task<ImportPlanUsage> loadPlanUsage() const override;
    QCoro::Task<std::vector<ImportIntegration>> listIntegrations() const override;
    QCoro::Task<QString> connectIntegration(ImportIntegrationProvider provider) const override;
    // Sends {"email": "me"}: the server knows the account's address.
    QCoro::Task<> joinWaitlist(ImportIntegrationProvider provider) const override;

private:
    APIClient m_apiClient;
};

// Refuses everything with its message, as APIError::transport, and makes no request.
class BlockedImportSupportBackend final : public ImportSupportBackendAPI {
public:
    explicit BlockedImportSupportBackend(QString message);

    QCoro::Task<ImportBillingPlanResponse> loadBillingPlan() const override;
    QCoro::Task<ImportPlanUsage> loadPlanUsage() const override;
    QCoro::Task<std::vector<ImportIntegration>> listIntegrations() const override;
    QCoro::Task<QString> connectIntegration(ImportIntegrationProvider provider) const override;
    QCoro::Task<> joinWaitlist(ImportIntegrationProvider provider) const override;

private:
    QString m_message;
};

} // namespace sorvel::api
