/*
 * Implements the admin interface twice: once by sending endpoints through APIClient, once by
 * refusing. The public methods are plain functions, not coroutines; they build the endpoint and
 * hand it to a helper coroutine that owns everything it needs. Calls answering with one record go
 * through sent, and calls answering with a page go through items, which unwraps the list. The
 * refusing backend sends all its methods through one helper that throws.
 */
#include "APIClientAdminBackend.h"

#include "AdminEndpoints.h"

namespace sorvel::api {
namespace {

// The endpoint is built before the first suspension, so an encoder failure is the caller's at once.
template <typename R>
QCoro::Task<R> sent(APIClient client, APIEndpoint<R> endpoint) {
    // Both parameters are taken by value and live in the coroutine frame, so the client copy lasts
    // until the answer arrives, even if the backend is destroyed meanwhile.
    auto sending = client.send(std::move(endpoint));
    co_return co_await std::move(sending);
}

// The return type follows the page's own field, so the page behind listUsers yields a
// QList<AdminUserResponse>. A page type needs a member called items to be used here.
template <typename R>
QCoro::Task<decltype(R::items)> items(APIClient client, APIEndpoint<R> endpoint) {
    auto sending = client.send(std::move(endpoint));
    R page = co_await std::move(sending);
    // The page is local to this coroutine and ends with it, so its list can be moved out instead
    // of copied.
    co_return std::move(page.items);
}

} // namespace

APIClientAdminBackend::APIClientAdminBackend(APIClient apiClient)
    : m_apiClient(std::move(apiClient)) {}

QCoro::Task<AdminOverviewResponse> APIClientAdminBackend::overview() const {
    return sent(m_apiClient, AdminEndpoints::overview());
}

QCoro::Task<QList<AdminPlanResponse>> APIClientAdminBackend::listPlans() const {
    return items(m_apiClient, AdminEndpoints::listPlans());
}

// The patch is read while the endpoint is built, before the coroutine starts. An exception from
// that step leaves this call directly, whereas a failure in sending appears when the task is
// awaited.
QCoro::Task<AdminPlanResponse> APIClientAdminBackend::updatePlan(AdminPlanPatchRequest patch) const {
    return sent(m_apiClient, AdminEndpoints::updatePlan(patch));
}

QCoro::Task<AdminLLMSettingsResponse> APIClientAdminBackend::llmSettings() const {
    return sent(m_apiClient, AdminEndpoints::llmSettings());
}

QCoro::Task<AdminLLMSettingsResponse> APIClientAdminBackend::updateLLMSettings(AdminLLMSettingsPatchRequest patch) const {
    return sent(m_apiClient, AdminEndpoints::updateLLMSettings(patch));
}

QCoro::Task<QList<AdminPromptResponse>> APIClientAdminBackend::listPrompts() const {
    return items(m_apiClient, AdminEndpoints::listPrompts());
}

QCoro::Task<AdminPromptResponse> APIClientAdminBackend::updatePrompt(AdminPromptPatchRequest patch) const {
    return sent(m_apiClient, AdminEndpoints::updatePrompt(patch));
}

// The query and limit are handed on as they come; nothing here checks a range or replaces an
// absent query.
QCoro::Task<QList<AdminUserResponse>> APIClientAdminBackend::listUsers(std::optional<QString> query,
                                                                       std::int64_t limit) const {
    return items(m_apiClient, AdminEndpoints::listUsers(query, limit));
}

QCoro::Task<QList<AdminAuditLogResponse>> APIClientAdminBackend::listAuditLog(std::int64_t limit) const {
    return items(m_apiClient, AdminEndpoints::listAuditLog(limit));
}

QCoro::Task<AdminTranscriptionQueueResponse> APIClientAdminBackend::transcriptionQueue() const {
    return sent(m_apiClient, AdminEndpoints::transcriptionQueue());
}

BlockedAdminBackend::BlockedAdminBackend(QString message)
    : m_message(std::move(message)) {}

namespace {

template <typename R>
QCoro::Task<R> refused(QString message) {
    // Inside a coroutine the exception is stored in the task and rethrown at co_await, so callers
    // meet a refusal where they meet a failed request.
    throw APIError::transport(std::move(message));
    // Never reached, but co_return is what makes this function a coroutine; without it the throw
    // would escape from the call itself. It also requires R to be default-constructible.
    co_return R{};
}

} // namespace

QCoro::Task<AdminOverviewResponse> BlockedAdminBackend::overview() const {
    return refused<AdminOverviewResponse>(m_message);
}
QCoro::Task<QList<AdminPlanResponse>> BlockedAdminBackend::listPlans() const {
    return refused<QList<AdminPlanResponse>>(m_message);
}
QCoro::Task<AdminPlanResponse> BlockedAdminBackend::updatePlan(AdminPlanPatchRequest) const {
    return refused<AdminPlanResponse>(m_message);
}
QCoro::Task<AdminLLMSettingsResponse> BlockedAdminBackend::llmSettings() const {
    return refused<AdminLLMSettingsResponse>(m_message);
}
QCoro::Task<AdminLLMSettingsResponse> BlockedAdminBackend::updateLLMSettings(AdminLLMSettingsPatchRequest) const {
    return refused<AdminLLMSettingsResponse>(m_message);
}
QCoro::Task<QList<AdminPromptResponse>> BlockedAdminBackend::listPrompts() const {
    return refused<QList<AdminPromptResponse>>(m_message);
}
QCoro::Task<AdminPromptResponse> BlockedAdminBackend::updatePrompt(AdminPromptPatchRequest) const {
    return refused<AdminPromptResponse>(m_message);
}
QCoro::Task<QList<AdminUserResponse>> BlockedAdminBackend::listUsers(std::optional<QString>, std::int64_t) const {
    return refused<QList<AdminUserResponse>>(m_message);
}
QCoro::Task<QList<AdminAuditLogResponse>> BlockedAdminBackend::listAuditLog(std::int64_t) const {
    return refused<QList<AdminAuditLogResponse>>(m_message);
}
QCoro::Task<AdminTranscriptionQueueResponse> BlockedAdminBackend::transcriptionQueue() const {
    return refused<AdminTranscriptionQueueResponse>(m_message);
}

} // namespace sorvel::api
