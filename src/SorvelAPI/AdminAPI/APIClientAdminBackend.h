/*
 * Offers two interchangeable backends for the admin interface, one that reaches the server and one
 * that turns every call down. Which one a caller gets is settled at construction, since neither
 * has a setter. Both report refusals and send failures through the returned task, so code written
 * against AdminBackendAPI can treat them alike.
 */
#pragma once

#include "AdminBackendAPI.h"
#include "SorvelAPI/APIClient.h"

namespace sorvel::api {

// The admin family through the server client: one request a call, the client's errors unchanged,
// the pages' items as the server ordered them.
class APIClientAdminBackend final : public AdminBackendAPI {
public:
    // Takes the client by value and moves it in; the backend then works on its own copy.
    explicit APIClientAdminBackend(APIClient apiClient);

    QCoro::Task<AdminOverviewResponse> overview() const override;
    QCoro::Task<QList<AdminPlanResponse>> listPlans() const override;
    QCoro::Task<AdminPlanResponse> updatePlan(AdminPlanPatchRequest patch) const override;
    QCoro::Task<AdminLLMSettingsResponse> llmSettings() const override;
    QCoro::Task<AdminLLMSettingsResponse> updateLLMSettings(AdminLLMSettingsPatchRequest patch) const override;
    QCoro::Task<QList<AdminPromptResponse>> listPrompts() const override;
    QCoro::Task<AdminPromptResponse> updatePrompt(AdminPromptPatchRequest patch) const override;
    QCoro::Task<QList<AdminUserResponse>> listUsers(std::optional<QString> query, std::int64_t limit) const override;
    QCoro::Task<QList<AdminAuditLogResponse>> listAuditLog(std::int64_t limit) const override;
    QCoro::Task<AdminTranscriptionQueueResponse> transcriptionQueue() const override;

private:
    // Copied into the helper coroutine on each call, so a running request does not refer back to
    // this object.
    APIClient m_apiClient;
};

// Refuses every call with its message as APIError::transport; sends nothing.
class BlockedAdminBackend final : public AdminBackendAPI {
public:
    // The message becomes the text of the thrown transport error, so pass wording that suits
    // whoever reads that error.
    explicit BlockedAdminBackend(QString message);

    QCoro::Task<AdminOverviewResponse> overview() const override;
    QCoro::Task<QList<AdminPlanResponse>> listPlans() const override;
    QCoro::Task<AdminPlanResponse> updatePlan(AdminPlanPatchRequest patch) const override;
    QCoro::Task<AdminLLMSettingsResponse> llmSettings() const override;
    QCoro::Task<AdminLLMSettingsResponse> updateLLMSettings(AdminLLMSettingsPatchRequest patch) const override;
    QCoro::Task<QList<AdminPromptResponse>> listPrompts() const override;
    QCoro::Task<AdminPromptResponse> updatePrompt(AdminPromptPatchRequest patch) const override;
    QCoro::Task<QList<AdminUserResponse>> listUsers(std::optional<QString> query, std::int64_t limit) const override;
    QCoro::Task<QList<AdminAuditLogResponse>> listAuditLog(std::int64_t limit) const override;
    QCoro::Task<AdminTranscriptionQueueResponse> transcriptionQueue() const override;

    // The reference is valid only as long as this backend lives; copy the string to keep it
    // longer.
    [[nodiscard]] const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace sorvel::api
