/*
 * Declares the plain value records of the admin endpoints and the conversion functions that
 * nlohmann finds for them by argument-dependent lookup. Response records hold bare members that
 * start at zero, false or empty, while patch records wrap the fields to change in optionals, so an
 * untouched field differs from one set to zero. Plan records nest: a page holds plans, a plan
 * holds its limits, and a plan patch may hold a limits patch. The model-settings patch also
 * normalises its three provider keys before they are sent.
 */
#pragma once

#include "SorvelAPI/SyncPayloadValue.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The admin family's overview, plan and model-settings records. Responses read strictly (see
// AdminJSON.h); patches leave absent fields out and never write null.
namespace sorvel::api {

// A free-form JSON member of an admin record: the same value as a change's payload.
using AdminJSONValue = SyncPayloadValue;

// The zeros are starting values: a default-built record can't be told from an answer whose counts
// are all zero.
struct AdminOverviewResponse {
    std::int64_t plans = 0;
    std::int64_t activePlans = 0;
    std::int64_t users = 0;
    std::int64_t staffUsers = 0;
    std::int64_t prompts = 0;
    std::int64_t activePrompts = 0;
    std::int64_t auditEvents = 0;
    QString llmProvider;

    friend bool operator==(const AdminOverviewResponse&, const AdminOverviewResponse&) = default;
};

// The one response record here that is written as well as read: it has a to_json beside its
// from_json.
struct AdminPlanLimitsResponse {
    std::int64_t sourcesLimit = 0;
    std::int64_t queriesPerDayLimit = 0;
    std::int64_t messageCharsLimit = 0;
    std::int64_t activeSharesLimit = 0;
    bool meetingRecordingAllowed = false;
    bool graphDeleteAllowed = false;
    bool shareAIPromptAllowed = false;

    friend bool operator==(const AdminPlanLimitsResponse&, const AdminPlanLimitsResponse&) = default;
};

struct AdminPlanResponse {
    QString code;
    QString title;
    QString subtitle;
    QString description;
    std::int64_t priceMinor = 0;
    QString currency;
    QString periodLabel;
    QList<QString> features;
    AdminPlanLimitsResponse limits;
    bool isActive = false;
    std::int64_t sortOrder = 0;
    // Text, not a parsed time: a caller has to parse it before comparing moments, and absent stays
    // distinct from empty.
    std::optional<QString> updatedAt;

    // The reference points into the record: it shows a later change of code and must not outlive
    // the record.
    [[nodiscard]] const QString& id() const { return code; }
    friend bool operator==(const AdminPlanResponse&, const AdminPlanResponse&) = default;
};

struct AdminPlanPageResponse {
    QList<AdminPlanResponse> items;
    // Lists compare in order, so two pages with the same plans in another order are unequal.
    friend bool operator==(const AdminPlanPageResponse&, const AdminPlanPageResponse&) = default;
};

// Absent, zero and false differ here: a field holding false asks for a change to false, an absent
// one asks for nothing. A bare if (graphDeleteAllowed) tests presence, so it is true for a held
// false as well.
struct AdminPlanLimitsPatchRequest {
    std::optional<std::int64_t> sourcesLimit;
    std::optional<std::int64_t> queriesPerDayLimit;
    std::optional<std::int64_t> messageCharsLimit;
    std::optional<std::int64_t> activeSharesLimit;
    std::optional<bool> meetingRecordingAllowed;
    std::optional<bool> graphDeleteAllowed;
    std::optional<bool> shareAIPromptAllowed;

    friend bool operator==(const AdminPlanLimitsPatchRequest&, const AdminPlanLimitsPatchRequest&) = default;
};

struct AdminPlanPatchRequest {
    // The one member that isn't optional. It starts empty, so the caller has to fill it for the
    // patch to name a plan.
    QString code;
    std::optional<QString> title;
    std::optional<QString> subtitle;
    std::optional<QString> description;
    std::optional<std::int64_t> priceMinor;
    std::optional<QString> currency;
    std::optional<QString> periodLabel;
    // An empty list that is present is a value of its own, not the same as an absent list.
    std::optional<QList<QString>> features;
    // Present with nothing set still differs from absent, to operator== as well.
    std::optional<AdminPlanLimitsPatchRequest> limits;
    std::optional<bool> isActive;
    std::optional<std::int64_t> sortOrder;

    friend bool operator==(const AdminPlanPatchRequest&, const AdminPlanPatchRequest&) = default;
};

struct AdminLLMSettingsResponse {
    QString provider;
    QString openaiBaseURL;
    double requestTimeoutSec = 0;
    // Flags stand in for the keys: this record has no member for a key itself, so a key can go out
    // in a patch but can't be read back from here.
    bool hasOpenAIAPIKey = false;
    bool hasGoogleGenAIAPIKey = false;
    bool hasOpenRouterAPIKey = false;
    QString openRouterBaseURL;
    QString openRouterHTTPReferer;
    QString openRouterAppTitle;
    QString chatModel;
    double chatTemperature = 0;
    std::int64_t chatMaxTokens = 0;
    QString sharingIntroModel;
    std::int64_t sharingIntroMaxTokens = 0;
    QString sharingShareModel;
    double sharingShareTemperature = 0;
    std::int64_t sharingShareMaxTokens = 0;
    QString memoryLLMModel;
    QString memoryLLMSmallModel;
    QString memoryEmbeddingModel;
    std::int64_t memoryEmbeddingDim = 0;
    QString memoryRerankerModel;
    std::optional<QString> updatedAt;

    // Floating members compare exactly, so 0.7 and 0.7001 differ, and a NaN makes a record unequal
    // even to itself.
    friend bool operator==(const AdminLLMSettingsResponse&, const AdminLLMSettingsResponse&) = default;
};

// The provider keys are write-only: a key given blank (after trimming white space and line
// breaks) is left out, so a patch never clears a stored key by accident.
struct AdminLLMSettingsPatchRequest {
    std::optional<QString> provider;
    std::optional<QString> openaiBaseURL;
    std::optional<double> requestTimeoutSec;
    // Setting a key member directly does not trim it; make does. There a key typed as "  abc" with
    // a line break after it becomes "abc", and one of spaces alone becomes absent.
    std::optional<QString> openAIAPIKey;
    std::optional<QString> googleGenAIAPIKey;
    std::optional<QString> openRouterAPIKey;
    std::optional<QString> openRouterBaseURL;
    std::optional<QString> openRouterHTTPReferer;
    std::optional<QString> openRouterAppTitle;
    std::optional<QString> chatModel;
    std::optional<double> chatTemperature;
    std::optional<std::int64_t> chatMaxTokens;
    std::optional<QString> sharingIntroModel;
    std::optional<std::int64_t> sharingIntroMaxTokens;
    std::optional<QString> sharingShareModel;
    std::optional<double> sharingShareTemperature;
    std::optional<std::int64_t> sharingShareMaxTokens;
    std::optional<QString> memoryLLMModel;
    std::optional<QString> memoryLLMSmallModel;
    std::optional<QString> memoryEmbeddingModel;
    std::optional<std::int64_t> memoryEmbeddingDim;
    std::optional<QString> memoryRerankerModel;

    // The fields as given, the three keys normalised.
    static AdminLLMSettingsPatchRequest make(AdminLLMSettingsPatchRequest fields);
    // Trimmed of U+0009–U+000D, U+0085 and the Zs, Zl and Zp characters; empty gives nothing.
    static std::optional<QString> normalisedKey(const std::optional<QString>& key);

    friend bool operator==(const AdminLLMSettingsPatchRequest&, const AdminLLMSettingsPatchRequest&) = default;
};

// Apart from the plan limits, responses have from_json alone and patches to_json alone, so a
// record can't be turned round through JSON without adding the other half.
void from_json(const nlohmann::json& json, AdminOverviewResponse& value);
void from_json(const nlohmann::json& json, AdminPlanLimitsResponse& value);
void to_json(nlohmann::json& json, const AdminPlanLimitsResponse& value);
void from_json(const nlohmann::json& json, AdminPlanResponse& value);
void from_json(const nlohmann::json& json, AdminPlanPageResponse& value);
void to_json(nlohmann::json& json, const AdminPlanLimitsPatchRequest& value);
void to_json(nlohmann::json& json, const AdminPlanPatchRequest& value);
void from_json(const nlohmann::json& json, AdminLLMSettingsResponse& value);
// NaN or infinity in a floating field fails the write (the encoder's error).
void to_json(nlohmann::json& json, const AdminLLMSettingsPatchRequest& value);

// A map of free-form members; each member value any JSON value.
AdminJSONValue::Object adminJSONObject(const nlohmann::json& object, const char* key);

} // namespace sorvel::api
