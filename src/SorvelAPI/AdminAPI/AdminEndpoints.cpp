/*
 * Describes the admin calls without sending them: each function returns an APIEndpoint typed by
 * the reply it expects. Reads and updates each go through one helper, so HTTP method,
 * authorisation and timeout are settled in two places, and the public functions add just path,
 * reply type and payload.
 */
#include "AdminEndpoints.h"

namespace sorvel::api::AdminEndpoints {
namespace {

// R appears in no argument, so it can't be deduced and each caller has to name it.
template <typename R>
APIEndpoint<R> read(const char* path, QList<APIQueryItem> query = {}) {
    // The last nullopt leaves the wait at the client's default.
    return APIEndpoint<R>(HTTPMethod::get, QLatin1String(path), std::move(query), {}, std::nullopt,
                          APIAuthRequirement::bearer(true), std::nullopt);
}

template <typename R, typename Patch>
APIEndpoint<R> update(const char* path, const Patch& patch) {
    return APIEndpoint<R>::json(HTTPMethod::patch, QLatin1String(path), patch, {}, {},
                                APIAuthRequirement::bearer(true), updateTimeout);
}

// Formats the number as it comes: -5 goes out as limit=-5.
APIQueryItem limitItem(std::int64_t limit) {
    return {QStringLiteral("limit"), QString::number(limit)};
}

} // namespace

APIEndpoint<AdminOverviewResponse> overview() {
    return read<AdminOverviewResponse>("/api/admin/overview");
}

APIEndpoint<AdminPlanPageResponse> listPlans() {
    return read<AdminPlanPageResponse>("/api/admin/billing/plans");
}

APIEndpoint<AdminPlanResponse> updatePlan(const AdminPlanPatchRequest& patch) {
    return update<AdminPlanResponse>("/api/admin/billing/plans", patch);
}

APIEndpoint<AdminLLMSettingsResponse> llmSettings() {
    return read<AdminLLMSettingsResponse>("/api/admin/llm/settings");
}

APIEndpoint<AdminLLMSettingsResponse> updateLLMSettings(const AdminLLMSettingsPatchRequest& patch) {
    return update<AdminLLMSettingsResponse>("/api/admin/llm/settings", patch);
}

APIEndpoint<AdminPromptPageResponse> listPrompts() {
    return read<AdminPromptPageResponse>("/api/admin/prompts");
}

APIEndpoint<AdminPromptResponse> updatePrompt(const AdminPromptPatchRequest& patch) {
    return update<AdminPromptResponse>("/api/admin/prompts", patch);
}

APIEndpoint<AdminUserPageResponse> listUsers(const std::optional<QString>& query, std::int64_t limit) {
    // Always sent, and first in the query.
    QList<APIQueryItem> items{limitItem(limit)};
    // " ann " is sent as q=ann. A query of spaces alone adds no item, so it makes the same request
    // as no query.
    if (query)
        if (const QString trimmed = query->trimmed(); !trimmed.isEmpty()) items.append({QStringLiteral("q"), trimmed});
    return read<AdminUserPageResponse>("/api/admin/users", std::move(items));
}

APIEndpoint<AdminAuditLogPageResponse> listAuditLog(std::int64_t limit) {
    return read<AdminAuditLogPageResponse>("/api/admin/audit-log", {limitItem(limit)});
}

APIEndpoint<AdminTranscriptionQueueResponse> transcriptionQueue() {
    return read<AdminTranscriptionQueueResponse>("/api/admin/transcription/queue");
}

} // namespace sorvel::api::AdminEndpoints
