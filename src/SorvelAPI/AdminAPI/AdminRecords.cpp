/*
 * Maps the overview, plan and LLM settings records to and from the server's snake_case JSON.
 * Decoders read through AdminJSON and assign their target only once every member has been read, so
 * a failed decode leaves the target as it was. Patch encoders write the fields that are set and
 * leave out the rest, which keeps "not edited" apart from "set to empty, zero or false". API keys
 * take one extra step: make trims them, and a blank one becomes unset before the encoder sees it.
 */
#include "AdminRecords.h"

#include "AdminJSON.h"
#include "SorvelStorage/EncodingError.h"

#include <cmath>

namespace sorvel::api {
namespace {

namespace J = AdminJSON;
using nlohmann::json;

// Unset leaves the member out and doesn't write null. A held false, 0 or empty string is a value
// and is written.
template <typename T>
void put(json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

// nlohmann writes NaN and infinity as null, so without this check a bad number would leave as a
// null member and raise no error. The exception names the key instead.
void putFloating(json& object, const char* key, const std::optional<double>& value) {
    if (!value) return;
    if (!std::isfinite(*value))
        throw EncodingError({QLatin1String(key)}, QStringLiteral("Unable to encode %1 directly in JSON.").arg(*value));
    object[key] = *value;
}

// Tab to carriage return (0x09 to 0x0D) and next line (0x85) are control characters in Unicode, so
// the category test alone would miss them. The categories add the ordinary and no-break spaces; a
// zero-width space (U+200B) is a format character and is kept.
bool isKeySpace(QChar ch) {
    const char16_t code = ch.unicode();
    if ((code >= 0x09 && code <= 0x0D) || code == 0x85) return true;
    const QChar::Category category = ch.category();
    return category == QChar::Separator_Space || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

} // namespace

AdminJSONValue::Object adminJSONObject(const json& object, const char* key) {
    const json& value = J::required(object, key);
    // Checked before the conversion because std::get on another alternative throws
    // bad_variant_access, which the handlers for DecodingError would not catch and place under a
    // key.
    if (!value.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, {QLatin1String(key)},
                            QStringLiteral("Expected to decode Dictionary but found %1 instead.")
                                .arg(QString::fromUtf8(value.type_name())),
                            QStringLiteral("Dictionary"));
    // Returned by value, as the decoded AdminJSONValue is a temporary that ends with this
    // statement.
    return std::get<AdminJSONValue::Object>(value.get<AdminJSONValue>().value());
}

void from_json(const json& json, AdminOverviewResponse& value) {
    J::requireObject(json);
    // Filled by position, so this order must match the member order of the struct. Two swapped
    // counts would still compile and show wrong figures. Braced lists evaluate from left to right,
    // so the first bad member in this order is the one reported.
    value = {J::integer(json, "plans"),         J::integer(json, "active_plans"),
             J::integer(json, "users"),         J::integer(json, "staff_users"),
             J::integer(json, "prompts"),       J::integer(json, "active_prompts"),
             J::integer(json, "audit_events"),  J::text(json, "llm_provider")};
}

void from_json(const json& json, AdminPlanLimitsResponse& value) {
    J::requireObject(json);
    // Positional as well: four integers, then three flags, where a swap within either group goes
    // unnoticed by the compiler.
    value = {J::integer(json, "sources_limit"),           J::integer(json, "queries_per_day_limit"),
             J::integer(json, "message_chars_limit"),     J::integer(json, "active_shares_limit"),
             J::flag(json, "meeting_recording_allowed"), J::flag(json, "graph_delete_allowed"),
             J::flag(json, "share_ai_prompt_allowed")};
}

void to_json(json& json, const AdminPlanLimitsResponse& value) {
    // nlohmann takes a list of pairs that each start with a string as an object. Each limit is
    // written, unlike in the patch form below.
    json = {{"sources_limit", value.sourcesLimit},
            {"queries_per_day_limit", value.queriesPerDayLimit},
            {"message_chars_limit", value.messageCharsLimit},
            {"active_shares_limit", value.activeSharesLimit},
            {"meeting_recording_allowed", value.meetingRecordingAllowed},
            {"graph_delete_allowed", value.graphDeleteAllowed},
            {"share_ai_prompt_allowed", value.shareAIPromptAllowed}};
}

void from_json(const json& json, AdminPlanResponse& value) {
    J::requireObject(json);
    // Assigned by name, so the order of these lines decides only which failure is reported first.
    AdminPlanResponse read;
    read.code = J::text(json, "code");
    read.title = J::text(json, "title");
    read.subtitle = J::text(json, "subtitle");
    read.description = J::text(json, "description");
    read.priceMinor = J::integer(json, "price_minor");
    read.currency = J::text(json, "currency");
    read.periodLabel = J::text(json, "period_label");
    read.features = J::texts(json, "features");
    // A bad member inside is reported with the path limits, sources_limit.
    read.limits = J::record<AdminPlanLimitsResponse>(json, "limits");
    read.isActive = J::flag(json, "is_active");
    read.sortOrder = J::integer(json, "sort_order");
    read.updatedAt = J::optionalText(json, "updated_at");
    value = std::move(read);
}

void from_json(const json& json, AdminPlanPageResponse& value) {
    // J::records makes the object check itself. One bad plan fails the whole page, with a path
    // such as items, Index 2, code.
    value.items = J::records<AdminPlanResponse>(json, "items");
}

void to_json(json& json, const AdminPlanLimitsPatchRequest& value) {
    // Needed for a patch with no field set: put would then write nothing, and the value would stay
    // null where an empty object is meant.
    json = json::object();
    put(json, "sources_limit", value.sourcesLimit);
    put(json, "queries_per_day_limit", value.queriesPerDayLimit);
    put(json, "message_chars_limit", value.messageCharsLimit);
    put(json, "active_shares_limit", value.activeSharesLimit);
    put(json, "meeting_recording_allowed", value.meetingRecordingAllowed);
    put(json, "graph_delete_allowed", value.graphDeleteAllowed);
    put(json, "share_ai_prompt_allowed", value.shareAIPromptAllowed);
}

void to_json(json& json, const AdminPlanPatchRequest& value) {
    // Written unconditionally, since the code is what tells which plan the patch is for. The
    // single pair in outer braces makes an object.
    json = {{"code", value.code}};
    put(json, "title", value.title);
    put(json, "subtitle", value.subtitle);
    put(json, "description", value.description);
    put(json, "price_minor", value.priceMinor);
    put(json, "currency", value.currency);
    put(json, "period_label", value.periodLabel);
    // A set but empty list is sent as [], which is not the same as leaving the features alone.
    if (value.features) {
        // The type is spelled out because the parameter named json hides the alias in a
        // declaration. Starting from array() keeps an empty list from being encoded as null.
        nlohmann::json features = nlohmann::json::array();
        for (const QString& feature : *value.features)
            features.push_back(feature);
        json["features"] = std::move(features);
    }
    // A limits patch that is set but has no fields of its own is still sent, as an empty object.
    put(json, "limits", value.limits);
    put(json, "is_active", value.isActive);
    put(json, "sort_order", value.sortOrder);
}

void from_json(const json& json, AdminLLMSettingsResponse& value) {
    J::requireObject(json);
    AdminLLMSettingsResponse read;
    read.provider = J::text(json, "provider");
    read.openaiBaseURL = J::text(json, "openai_base_url");
    // Read as a double, so 30 and 2.5 both pass, whereas the token counts below refuse a fraction.
    read.requestTimeoutSec = J::number(json, "request_timeout_sec");
    // The reply tells only whether each key is set. Key text travels the other way, in the patch.
    read.hasOpenAIAPIKey = J::flag(json, "has_openai_api_key");
    read.hasGoogleGenAIAPIKey = J::flag(json, "has_google_genai_api_key");
    read.hasOpenRouterAPIKey = J::flag(json, "has_openrouter_api_key");
    read.openRouterBaseURL = J::text(json, "openrouter_base_url");
    read.openRouterHTTPReferer = J::text(json, "openrouter_http_referer");
    read.openRouterAppTitle = J::text(json, "openrouter_app_title");
    read.chatModel = J::text(json, "chat_model");
    read.chatTemperature = J::number(json, "chat_temperature");
    read.chatMaxTokens = J::integer(json, "chat_max_tokens");
    read.sharingIntroModel = J::text(json, "sharing_intro_model");
    read.sharingIntroMaxTokens = J::integer(json, "sharing_intro_max_tokens");
    read.sharingShareModel = J::text(json, "sharing_share_model");
    read.sharingShareTemperature = J::number(json, "sharing_share_temperature");
    read.sharingShareMaxTokens = J::integer(json, "sharing_share_max_tokens");
    read.memoryLLMModel = J::text(json, "memory_llm_model");
    read.memoryLLMSmallModel = J::text(json, "memory_llm_small_model");
    read.memoryEmbeddingModel = J::text(json, "memory_embedding_model");
    read.memoryEmbeddingDim = J::integer(json, "memory_embedding_dim");
    read.memoryRerankerModel = J::text(json, "memory_reranker_model");
    read.updatedAt = J::optionalText(json, "updated_at");
    value = std::move(read);
}

// Narrows the half-open range from start to end. " ab c\n" has size 6 and ends with start 1 and
// end 5, so mid(1, 4) gives "ab c" with its inner space kept.
std::optional<QString> AdminLLMSettingsPatchRequest::normalisedKey(const std::optional<QString>& key) {
    if (!key) return std::nullopt;
    qsizetype start = 0;
    qsizetype end = key->size();
    while (start < end && isKeySpace(key->at(start)))
        ++start;
    while (end > start && isKeySpace(key->at(end - 1)))
        --end;
    // Nothing but space was given. Unset makes the encoder leave the key out, so a blank form
    // field sends no edit of the key.
    if (start == end) return std::nullopt;
    return key->mid(start, end - start);
}

// Takes its own copy and touches the three API keys alone. The encoder does no trimming, so a
// request that skips this function is sent with its keys exactly as typed.
AdminLLMSettingsPatchRequest AdminLLMSettingsPatchRequest::make(AdminLLMSettingsPatchRequest fields) {
    fields.openAIAPIKey = normalisedKey(fields.openAIAPIKey);
    fields.googleGenAIAPIKey = normalisedKey(fields.googleGenAIAPIKey);
    fields.openRouterAPIKey = normalisedKey(fields.openRouterAPIKey);
    return fields;
}

void to_json(json& json, const AdminLLMSettingsPatchRequest& value) {
    // Written into a local first: a refused number throws while `json` may be a value still under
    // construction, which nothing would free.
    auto out = json::object();
    put(out, "provider", value.provider);
    put(out, "openai_base_url", value.openaiBaseURL);
    putFloating(out, "request_timeout_sec", value.requestTimeoutSec);
    put(out, "openai_api_key", value.openAIAPIKey);
    put(out, "google_genai_api_key", value.googleGenAIAPIKey);
    put(out, "openrouter_api_key", value.openRouterAPIKey);
    put(out, "openrouter_base_url", value.openRouterBaseURL);
    put(out, "openrouter_http_referer", value.openRouterHTTPReferer);
    put(out, "openrouter_app_title", value.openRouterAppTitle);
    put(out, "chat_model", value.chatModel);
    // A temperature of 0 is finite and set, so it is sent.
    putFloating(out, "chat_temperature", value.chatTemperature);
    put(out, "chat_max_tokens", value.chatMaxTokens);
    put(out, "sharing_intro_model", value.sharingIntroModel);
    put(out, "sharing_intro_max_tokens", value.sharingIntroMaxTokens);
    put(out, "sharing_share_model", value.sharingShareModel);
    putFloating(out, "sharing_share_temperature", value.sharingShareTemperature);
    put(out, "sharing_share_max_tokens", value.sharingShareMaxTokens);
    put(out, "memory_llm_model", value.memoryLLMModel);
    put(out, "memory_llm_small_model", value.memoryLLMSmallModel);
    put(out, "memory_embedding_model", value.memoryEmbeddingModel);
    put(out, "memory_embedding_dim", value.memoryEmbeddingDim);
    put(out, "memory_reranker_model", value.memoryRerankerModel);
    // Reached only when no number was refused, so the caller's value is replaced whole or not at
    // all.
    json = std::move(out);
}

} // namespace sorvel::api
