/*
 * Reads the billing plan and the integrations, and starts a connection or a waitlist entry,
 * through the server client. Both plan operations go through readPlan, which treats a missing plan
 * as an error, so neither has to deal with absence. Nothing is cached: loading the plan and then
 * its usage makes two requests. The blocked backend throws its message inside its tasks.
 */
#include "APIClientImportSupportBackend.h"

#include "ImportSupportEndpoints.h"

namespace sorvel::api {
namespace {

QCoro::Task<ImportBillingPlanResponse> readPlan(APIClient client) {
    auto sending = client.send(ImportSupportEndpoints::plan());
    // The plan endpoint's answer may be absent: for an empty body APIClient::decode gives the
    // absent value instead of failing. The check below turns that into a decoding error, so
    // callers get a plan or an exception.
    std::optional<ImportBillingPlanResponse> plan = co_await sending;
    if (!plan) throw APIError::decoding(QStringLiteral("Billing plan response was empty."));
    // The move is written out because *plan is not a plain local name, and without it the plan
    // would be copied.
    co_return std::move(*plan);
}

} // namespace

APIClientImportSupportBackend::APIClientImportSupportBackend(APIClient apiClient)
    : m_apiClient(std::move(apiClient)) {}

QCoro::Task<ImportBillingPlanResponse> APIClientImportSupportBackend::loadBillingPlan() const {
    return readPlan(m_apiClient);
}

QCoro::Task<ImportPlanUsage> APIClientImportSupportBackend::loadPlanUsage() const {
    auto reading = readPlan(m_apiClient);
    const ImportBillingPlanResponse plan = co_await reading;
    co_return plan.importPlanUsage();
}

QCoro::Task<std::vector<ImportIntegration>> APIClientImportSupportBackend::listIntegrations() const {
    // This coroutine is a member, so its frame holds only a pointer to the backend. Working on a
    // local copy of the client means the backend is not needed once the request is in flight.
    const APIClient client = m_apiClient;
    auto sending = client.send(ImportSupportEndpoints::integrations());
    const ImportIntegrationsPageResponse page = co_await sending;
    std::vector<ImportIntegration> integrations;
    integrations.reserve(page.items.size());
    for (const ImportIntegrationResponse& item : page.items)
        integrations.push_back(item.integration());
    co_return integrations;
}

QCoro::Task<QString>
APIClientImportSupportBackend::connectIntegration(ImportIntegrationProvider provider) const {
    const APIClient client = m_apiClient;
    auto sending = client.send(ImportSupportEndpoints::connectIntegration(provider));
    const ImportIntegrationConnectResponse connect = co_await sending;
    // Only hands the address to the caller; nothing here opens it.
    co_return connect.oauthURL;
}

QCoro::Task<> APIClientImportSupportBackend::joinWaitlist(ImportIntegrationProvider provider) const {
    const APIClient client = m_apiClient;
    auto sending = client.send(ImportSupportEndpoints::joinWaitlist(
        provider, ImportIntegrationWaitlistRequest{QStringLiteral("me")}));
    // The answer is dropped; what matters is that a failure is thrown here.
    co_await sending;
}

BlockedImportSupportBackend::BlockedImportSupportBackend(QString message)
    : m_message(std::move(message)) {}

QCoro::Task<ImportBillingPlanResponse> BlockedImportSupportBackend::loadBillingPlan() const {
    throw APIError::transport(m_message);
    // Unreachable, but it makes this a coroutine, so the refusal waits in the task until co_await.
    co_return {};
}

QCoro::Task<ImportPlanUsage> BlockedImportSupportBackend::loadPlanUsage() const {
    throw APIError::transport(m_message);
    co_return {};
}

QCoro::Task<std::vector<ImportIntegration>> BlockedImportSupportBackend::listIntegrations() const {
    throw APIError::transport(m_message);
    co_return {};
}

QCoro::Task<QString> BlockedImportSupportBackend::connectIntegration(ImportIntegrationProvider) const {
    throw APIError::transport(m_message);
    co_return {};
}

QCoro::Task<> BlockedImportSupportBackend::joinWaitlist(ImportIntegrationProvider) const {
    throw APIError::transport(m_message);
    co_return;
}

} // namespace sorvel::api
