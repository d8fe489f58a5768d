#pragma once

#include "AdminConsoleRecords.h"
#include "SorvelAPI/APIEndpoint.h"

// The server's admin family. Every call is bearer with one refresh; reads wait the client's
// default, the three updates send a JSON body and wait 30 s. The updates name no plan or prompt in
// the path: the body's "code" or "key" does.
namespace sorvel::api::AdminEndpoints {

inline constexpr double updateTimeout = 30;

APIEndpoint<AdminOverviewResponse> overview();
APIEndpoint<AdminPlanPageResponse> listPlans();
// The encoder's error passes through, before any request.
APIEndpoint<AdminPlanResponse> updatePlan(const AdminPlanPatchRequest& patch);
APIEndpoint<AdminLLMSettingsResponse> llmSettings();
APIEndpoint<AdminLLMSettingsResponse> updateLLMSettings(const AdminLLMSettingsPatchRequest& patch);
APIEndpoint<AdminPromptPageResponse> listPrompts();
APIEndpoint<AdminPromptResponse> updatePrompt(const AdminPromptPatchRequest& patch);
// "limit" as given (no clamping), then "q" with the query trimmed when anything is left of it.
APIEndpoint<AdminUserPageResponse> listUsers(const std::optional<QString>& query, std::int64_t limit);
APIEndpoint<AdminAuditLogPageResponse> listAuditLog(std::int64_t limit);
APIEndpoint<AdminTranscriptionQueueResponse> transcriptionQueue();

} // namespace sorvel::api::AdminEndpoints
