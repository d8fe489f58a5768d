/*
 * Declares the asynchronous admin calls that the sending and the refusing backend both implement.
 * Each call returns a task to co_await. Arguments are passed by value, so an implementation that
 * suspends need not rely on the caller's variables.
 */
#pragma once

#include "AdminConsoleRecords.h"

#include <qcoro/qcorotask.h>

namespace sorvel::api {

// The admin family as one interface. Implementations hold only immutable values, so one value
// serves concurrent calls.
class AdminBackendAPI {
public:
    // Virtual so that an implementation can be deleted through a pointer to this interface.
    virtual ~AdminBackendAPI() = default;

    virtual QCoro::Task<AdminOverviewResponse> overview() const = 0;
    virtual QCoro::Task<QList<AdminPlanResponse>> listPlans() const = 0;
    virtual QCoro::Task<AdminPlanResponse> updatePlan(AdminPlanPatchRequest patch) const = 0;
    virtual QCoro::Task<AdminLLMSettingsResponse> llmSettings() const = 0;
    virtual QCoro::Task<AdminLLMSettingsResponse> updateLLMSettings(AdminLLMSettingsPatchRequest patch) const = 0;
    virtual QCoro::Task<QList<AdminPromptResponse>> listPrompts() const = 0;
    virtual QCoro::Task<AdminPromptResponse> updatePrompt(AdminPromptPatchRequest patch) const = 0;
    // An absent query is a different value from an empty one, and implementations receive
    // whichever the caller gave.
    virtual QCoro::Task<QList<AdminUserResponse>> listUsers(std::optional<QString> query,
                                                            std::int64_t limit) const = 0;
    virtual QCoro::Task<QList<AdminAuditLogResponse>> listAuditLog(std::int64_t limit) const = 0;
    virtual QCoro::Task<AdminTranscriptionQueueResponse> transcriptionQueue() const = 0;
};

} // namespace sorvel::api
