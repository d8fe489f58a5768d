#pragma once

#include "APIDecodable.h"

#include <QString>
#include <QUrl>
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace sorvel::api {

// The account's plan, limits and usage, and its integrations with outside services. Plan codes,
// providers and statuses are strict: a word outside them fails the record that holds it.

enum class ImportPlanCode { free, premium };
enum class ImportIntegrationProvider { notion, calendar, email, telegram, slack };
enum class ImportIntegrationStatus { connected, disconnected, soon };

inline constexpr std::array<ImportIntegrationProvider, 5> allImportIntegrationProviders{
    ImportIntegrationProvider::notion, ImportIntegrationProvider::calendar, ImportIntegrationProvider::email,
    ImportIntegrationProvider::telegram, ImportIntegrationProvider::slack};

QString rawValue(ImportPlanCode code);
QString rawValue(ImportIntegrationProvider provider);
QString rawValue(ImportIntegrationStatus status);
std::optional<ImportPlanCode> importPlanCode(const QString& raw);
std::optional<ImportIntegrationProvider> importIntegrationProvider(const QString& raw);
std::optional<ImportIntegrationStatus> importIntegrationStatus(const QString& raw);
void from_json(const nlohmann::json& json, ImportPlanCode& code);
void to_json(nlohmann::json& json, ImportPlanCode code);
void from_json(const nlohmann::json& json, ImportIntegrationProvider& provider);
void to_json(nlohmann::json& json, ImportIntegrationProvider provider);
void from_json(const nlohmann::json& json, ImportIntegrationStatus& status);
void to_json(nlohmann::json& json, ImportIntegrationStatus status);

// Every limit optional; sources from "sources", else "sources_limit". A negative sources or daily
// query limit means none.
struct ImportBillingPlanLimitsResponse {
    std::optional<qint64> sources;
    std::optional<qint64> queriesPerDayLimit;
    std::optional<qint64> messageCharsLimit;
    std::optional<bool> meetingRecordingAllowed;
    std::optional<bool> graphDeleteAllowed;
    std::optional<bool> shareAIPromptAllowed;
    std::optional<qint64> activeSharesLimit;

    friend bool operator==(const ImportBillingPlanLimitsResponse&,
                           const ImportBillingPlanLimitsResponse&) = default;
};
void from_json(const nlohmann::json& json, ImportBillingPlanLimitsResponse& limits);

struct ImportBillingUsageResponse {
    qint64 sourcesUsed = 0;
    qint64 queriesToday = 0;
    std::optional<QString> queriesResetAt;

    friend bool operator==(const ImportBillingUsageResponse&, const ImportBillingUsageResponse&) = default;
};
void from_json(const nlohmann::json& json, ImportBillingUsageResponse& usage);

struct ImportBillingPlanCatalogItemResponse {
    ImportPlanCode code = ImportPlanCode::free;
    QString title;
    QString subtitle;
    QString description;
    std::vector<QString> features;
    std::optional<ImportBillingPlanLimitsResponse> limits;

    friend bool operator==(const ImportBillingPlanCatalogItemResponse&,
                           const ImportBillingPlanCatalogItemResponse&) = default;
};
void from_json(const nlohmann::json& json, ImportBillingPlanCatalogItemResponse& item);

// The plan read-out condensed; an absent limit is no limit.
struct ImportPlanUsage {
    ImportPlanCode plan = ImportPlanCode::free;
    qint64 sourcesUsed = 0;
    std::optional<qint64> sourcesLimit;
    qint64 queriesToday = 0;
    std::optional<qint64> queriesPerDayLimit;

    friend bool operator==(const ImportPlanUsage&, const ImportPlanUsage&) = default;
};

struct ImportBillingPlanResponse {
    ImportPlanCode plan = ImportPlanCode::free;
    std::optional<ImportBillingPlanLimitsResponse> limits;
    std::optional<ImportBillingUsageResponse> usage;
    std::optional<ImportBillingPlanCatalogItemResponse> currentPlan;
    std::vector<ImportBillingPlanCatalogItemResponse> availablePlans;

    // Only the top-level limits count.
    [[nodiscard]] ImportPlanUsage importPlanUsage() const;
    friend bool operator==(const ImportBillingPlanResponse&, const ImportBillingPlanResponse&) = default;
};
void from_json(const nlohmann::json& json, ImportBillingPlanResponse& plan);

struct ImportIntegration {
    ImportIntegrationProvider provider = ImportIntegrationProvider::notion;
    ImportIntegrationStatus status = ImportIntegrationStatus::disconnected;
    std::optional<QString> connectedAt;

    [[nodiscard]] QString id() const { return rawValue(provider); }
    friend bool operator==(const ImportIntegration&, const ImportIntegration&) = default;
};

struct ImportIntegrationResponse {
    ImportIntegrationProvider provider = ImportIntegrationProvider::notion;
    ImportIntegrationStatus status = ImportIntegrationStatus::disconnected;
    std::optional<QString> connectedAt;

    [[nodiscard]] ImportIntegration integration() const { return {provider, status, connectedAt}; }
    friend bool operator==(const ImportIntegrationResponse&, const ImportIntegrationResponse&) = default;
};
void from_json(const nlohmann::json& json, ImportIntegrationResponse& integration);

// A bare array, or an object whose "items" holds it (missing or null: none).
struct ImportIntegrationsPageResponse {
    std::vector<ImportIntegrationResponse> items;

    friend bool operator==(const ImportIntegrationsPageResponse&,
                           const ImportIntegrationsPageResponse&) = default;
};
void from_json(const nlohmann::json& json, ImportIntegrationsPageResponse& page);

// The address the server wants opened to connect a provider. It is taken only when it is https
// with a host and no user info (in the test build also http on 127.0.0.1); anything else fails
// the reading, so nothing else can reach a browser.
struct ImportIntegrationConnectResponse {
    QString oauthURL;

    static std::optional<QUrl> openableURL(const QString& text);
    friend bool operator==(const ImportIntegrationConnectResponse&,
                           const ImportIntegrationConnectResponse&) = default;
};
void from_json(const nlohmann::json& json, ImportIntegrationConnectResponse& connect);

struct ImportIntegrationWaitlistRequest {
    QString email;

    friend bool operator==(const ImportIntegrationWaitlistRequest&,
                           const ImportIntegrationWaitlistRequest&) = default;
};
void to_json(nlohmann::json& json, const ImportIntegrationWaitlistRequest& request);

} // namespace sorvel::api
