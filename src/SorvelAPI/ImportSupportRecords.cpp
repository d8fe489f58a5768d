/*
 * Decodes the billing plan and the integrations, and condenses the plan into the figures an import
 * needs. Plan codes, providers and statuses go through the strict word tables in both directions,
 * so unlike the import job records an unknown word is an error. Record readers build a local value
 * and move it out last, which leaves the target unchanged when a field fails. Connection addresses
 * get an extra check while they are being read.
 */
#include "ImportSupportRecords.h"

#include "RawWords.h"
#include "SorvelStorage/JsonCodec.h"

namespace sorvel::api {
namespace {

using sorvel::json::field;
using sorvel::json::optionalField;

using RawWords::Word;

constexpr Word<ImportPlanCode> planWords[] = {{ImportPlanCode::free, "free"},
                                              {ImportPlanCode::premium, "premium"}};
// The raw text is also the provider's path segment in the endpoints and the id of an
// ImportIntegration, so changing a word here changes all of these. A new provider also belongs in
// allImportIntegrationProviders.
constexpr Word<ImportIntegrationProvider> providerWords[] = {
    {ImportIntegrationProvider::notion, "notion"},
    {ImportIntegrationProvider::calendar, "calendar"},
    {ImportIntegrationProvider::email, "email"},
    {ImportIntegrationProvider::telegram, "telegram"},
    {ImportIntegrationProvider::slack, "slack"}};
constexpr Word<ImportIntegrationStatus> integrationStatusWords[] = {
    {ImportIntegrationStatus::connected, "connected"},
    {ImportIntegrationStatus::disconnected, "disconnected"},
    {ImportIntegrationStatus::soon, "soon"}};

// Maps the server's negative "no limit" to an absent value: -1 becomes nothing, while 0 stays 0, a
// real limit that allows none.
std::optional<qint64> unlessNegative(std::optional<qint64> limit) {
    if (limit && *limit < 0) return std::nullopt;
    return limit;
}

} // namespace

QString rawValue(ImportPlanCode code) {
    return RawWords::rawOf<ImportPlanCode>(planWords, code);
}
QString rawValue(ImportIntegrationProvider provider) {
    return RawWords::rawOf<ImportIntegrationProvider>(providerWords, provider);
}
QString rawValue(ImportIntegrationStatus status) {
    return RawWords::rawOf<ImportIntegrationStatus>(integrationStatusWords, status);
}
std::optional<ImportPlanCode> importPlanCode(const QString& raw) {
    return RawWords::valueOf<ImportPlanCode>(planWords, raw);
}
std::optional<ImportIntegrationProvider> importIntegrationProvider(const QString& raw) {
    return RawWords::valueOf<ImportIntegrationProvider>(providerWords, raw);
}
std::optional<ImportIntegrationStatus> importIntegrationStatus(const QString& raw) {
    return RawWords::valueOf<ImportIntegrationStatus>(integrationStatusWords, raw);
}

void from_json(const nlohmann::json& json, ImportPlanCode& code) {
    code = RawWords::fromJson<ImportPlanCode>(planWords, json, "ImportPlanCode");
}
void to_json(nlohmann::json& json, ImportPlanCode code) {
    json = rawValue(code).toStdString();
}
void from_json(const nlohmann::json& json, ImportIntegrationProvider& provider) {
    provider =
        RawWords::fromJson<ImportIntegrationProvider>(providerWords, json, "ImportIntegrationProvider");
}
void to_json(nlohmann::json& json, ImportIntegrationProvider provider) {
    json = rawValue(provider).toStdString();
}
void from_json(const nlohmann::json& json, ImportIntegrationStatus& status) {
    status =
        RawWords::fromJson<ImportIntegrationStatus>(integrationStatusWords, json, "ImportIntegrationStatus");
}
void to_json(nlohmann::json& json, ImportIntegrationStatus status) {
    json = rawValue(status).toStdString();
}

void from_json(const nlohmann::json& json, ImportBillingPlanLimitsResponse& limits) {
    ImportBillingPlanLimitsResponse read;
    read.sources = optionalField<qint64>(json, "sources");
    // The second key is tried only when the first gave no value. A 0 or a negative number under
    // "sources" is a value and wins over "sources_limit".
    if (!read.sources) read.sources = optionalField<qint64>(json, "sources_limit");
    read.queriesPerDayLimit = optionalField<qint64>(json, "queries_per_day_limit");
    read.messageCharsLimit = optionalField<qint64>(json, "message_chars_limit");
    read.meetingRecordingAllowed = optionalField<bool>(json, "meeting_recording_allowed");
    read.graphDeleteAllowed = optionalField<bool>(json, "graph_delete_allowed");
    read.shareAIPromptAllowed = optionalField<bool>(json, "share_ai_prompt_allowed");
    read.activeSharesLimit = optionalField<qint64>(json, "active_shares_limit");
    limits = std::move(read);
}

// A missing counter reads as 0, so an empty usage object is valid and means nothing used. The
// reset time has no such default and stays absent.
void from_json(const nlohmann::json& json, ImportBillingUsageResponse& usage) {
    ImportBillingUsageResponse read;
    read.sourcesUsed = optionalField<qint64>(json, "sources_used").value_or(0);
    read.queriesToday = optionalField<qint64>(json, "queries_today").value_or(0);
    read.queriesResetAt = optionalField<QString>(json, "queries_reset_at");
    usage = std::move(read);
}

// The code and the texts are required and only the limits may be absent; an unknown plan code
// fails the entry.
void from_json(const nlohmann::json& json, ImportBillingPlanCatalogItemResponse& item) {
    ImportBillingPlanCatalogItemResponse read;
    read.code = field<ImportPlanCode>(json, "code");
    read.title = field<QString>(json, "title");
    read.subtitle = field<QString>(json, "subtitle");
    read.description = field<QString>(json, "description");
    read.features = field<std::vector<QString>>(json, "features");
    read.limits = optionalField<ImportBillingPlanLimitsResponse>(json, "limits");
    item = std::move(read);
}

// Only "plan" is required. Missing available plans become an empty list, so callers need not tell
// absent from empty.
void from_json(const nlohmann::json& json, ImportBillingPlanResponse& plan) {
    ImportBillingPlanResponse read;
    read.plan = field<ImportPlanCode>(json, "plan");
    read.limits = optionalField<ImportBillingPlanLimitsResponse>(json, "limits");
    read.usage = optionalField<ImportBillingUsageResponse>(json, "usage");
    read.currentPlan = optionalField<ImportBillingPlanCatalogItemResponse>(json, "current_plan");
    read.availablePlans =
        optionalField<std::vector<ImportBillingPlanCatalogItemResponse>>(json, "available_plans")
            .value_or(std::vector<ImportBillingPlanCatalogItemResponse>());
    plan = std::move(read);
}

// Missing usage leaves the counters at 0 and missing limits leave both limits absent. For example,
// 3 sources used with a sources limit of -1 gives sourcesUsed 3 and no sourcesLimit. Negative
// limits are dropped here, not while decoding, so the response record still holds the server's
// number.
ImportPlanUsage ImportBillingPlanResponse::importPlanUsage() const {
    ImportPlanUsage condensed;
    condensed.plan = plan;
    if (usage) {
        condensed.sourcesUsed = usage->sourcesUsed;
        condensed.queriesToday = usage->queriesToday;
    }
    if (limits) {
        condensed.sourcesLimit = unlessNegative(limits->sources);
        condensed.queriesPerDayLimit = unlessNegative(limits->queriesPerDayLimit);
    }
    return condensed;
}

void from_json(const nlohmann::json& json, ImportIntegrationResponse& integration) {
    ImportIntegrationResponse read;
    read.provider = field<ImportIntegrationProvider>(json, "provider");
    read.status = field<ImportIntegrationStatus>(json, "status");
    read.connectedAt = optionalField<QString>(json, "connected_at");
    integration = std::move(read);
}

void from_json(const nlohmann::json& json, ImportIntegrationsPageResponse& page) {
    ImportIntegrationsPageResponse read;
    // The bare array is tried first, and an empty one is a valid page without items. If an element
    // fails, read.items has not been assigned yet, and control falls through to the object form
    // below.
    if (json.is_array()) {
        try {
            read.items = json.get<std::vector<ImportIntegrationResponse>>();
            page = std::move(read);
            return;
        } catch (const DecodingError&) {
            // The object form's error is the one reported.
        } catch (const nlohmann::json::exception&) {
        }
    }
    read.items = optionalField<std::vector<ImportIntegrationResponse>>(json, "items")
                     .value_or(std::vector<ImportIntegrationResponse>());
    page = std::move(read);
}

// Returns the parsed address only if all checks pass. Strict parsing refuses malformed text that
// QUrl's tolerant mode would repair.
std::optional<QUrl> ImportIntegrationConnectResponse::openableURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() ||
        text.section(QLatin1Char('/'), 2, 2).contains(QLatin1Char('@')))
        return std::nullopt;
    if (url.scheme() == QLatin1String("https")) return url;
#ifdef SORVEL_TEST_SERVER
    if (url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1")) return url;
#endif
    return std::nullopt;
}

void from_json(const nlohmann::json& json, ImportIntegrationConnectResponse& connect) {
    const QString text = field<QString>(json, "oauth_url");
    if (!ImportIntegrationConnectResponse::openableURL(text))
        throw DecodingError(DecodingError::Kind::dataCorrupted, {QStringLiteral("oauth_url")},
                            QStringLiteral("The connection address is not an https address of a host."));
    // The server's text is kept, not the parsed QUrl, so the address is passed on without being
    // rewritten. It is assigned only after the check, so a refused address never lands in the
    // record.
    connect.oauthURL = text;
}

void to_json(nlohmann::json& json, const ImportIntegrationWaitlistRequest& request) {
    // The inner braces form a key and value pair, which makes this an object with one key and not
    // an array.
    json = nlohmann::json{{"email", request.email}};
}

} // namespace sorvel::api
