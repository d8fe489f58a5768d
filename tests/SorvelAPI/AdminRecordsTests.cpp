// The admin family's records read from JSON text: what each record requires, what it lets be
// absent, what it refuses to coerce, where a failure says it happened, and the patches' bodies.
#include "SorvelAPI/APIJSONDecoder.h"
#include "SorvelAPI/AdminAPI/AdminConsoleRecords.h"
#include "SorvelAPI/AdminAPI/AdminEndpoints.h"
#include "SorvelStorage/EncodingError.h"

#include <gtest/gtest.h>
#include <limits>

namespace sorvel::api {
namespace {

using nlohmann::json;

// Goes through text on purpose: the document is dumped and parsed again, so the decoder sees what
// it would see in a reply. Number kinds survive the trip, as 12 dumps as "12" and 12.0 as "12.0",
// which the integer cases below depend on.
template <typename T>
T decoded(const json& document) {
    return APIJSONDecoder().decode<T>(QByteArray::fromStdString(document.dump()));
}

// The key path of the failure, the missing key last when one was missing.
template <typename T>
QString failurePath(const json& document) {
    // Only DecodingError is caught here. Another exception type leaves the helper and fails the
    // test, so a wrong kind of error cannot pass for a path.
    try {
        decoded<T>(document);
    } catch (const DecodingError& error) {
        QStringList path = error.codingPath();
        // A missing key is not part of codingPath, which ends at the object that lacks it. With
        // the key appended, a missing "dlq" reads "keys.dlq", the same text as a "dlq" of the
        // wrong type.
        if (error.kind() == DecodingError::Kind::keyNotFound) path.append(error.missingKey());
        return path.join(QLatin1Char('.'));
    }
    // A marker that no expected path equals, so a document that decodes against expectation shows
    // up as a plain mismatch in EXPECT_EQ.
    return QStringLiteral("<decoded>");
}

// The numbers stand in the order of AdminOverviewResponse's members, because the first test
// compares them with a positional initializer. The required-member test walks this object key by
// key, so a member added here is checked as required without further work.
const json overview = {{"plans", 3},        {"active_plans", 2}, {"users", 40},  {"staff_users", 2},
                       {"prompts", 5},      {"active_prompts", 4}, {"audit_events", 17}, {"llm_provider", "openrouter"}};

// Serves both as the limits of the plan below and as the expected output when limits are written
// back. That last comparison is exact, so a member missing here or one too many fails it.
const json limits = {{"sources_limit", 10},
                     {"queries_per_day_limit", 50},
                     {"message_chars_limit", 4000},
                     {"active_shares_limit", 3},
                     {"meeting_recording_allowed", true},
                     {"graph_delete_allowed", false},
                     {"share_ai_prompt_allowed", true}};

// In nlohmann's brace syntax a list becomes an object only if each element is a pair starting with
// a string. The two plain strings of "features" therefore make an array, while the outer list
// makes an object.
const json plan = {{"code", "pro"},      {"title", "Pro"},       {"subtitle", "s"},  {"description", "d"},
                   {"price_minor", 99000}, {"currency", "RUB"},  {"period_label", "месяц"},
                   {"features", {"a", "b"}}, {"limits", limits}, {"is_active", true}, {"sort_order", 2},
                   {"updated_at", "2026-12-01T10:00:00Z"}};

// One timestamp has whole seconds and the other a fraction, so decoding this user needs both forms
// to be accepted.
const json user = {{"id", "u1"},          {"email", "a@example.ru"}, {"name", "Анна"},
                   {"plan", "free"},      {"is_active", true},       {"is_staff", false},
                   {"is_superuser", false}, {"created_at", "2026-12-01T10:00:00Z"},
                   {"last_login", "2026-12-18T10:00:00.250Z"}};

// "before", "after" and "metadata" hold free-form JSON. Between them they cover an empty object, a
// nested object, a mixed array and a null member.
const json audit = {{"id", 7},
                    {"actor_email", "root@example.ru"},
                    {"action", "plan.update"},
                    {"object_type", "plan"},
                    {"object_id", "pro"},
                    {"before", json::object()},
                    {"after", {{"price", 990}}},
                    {"metadata", {{"nested", {{"a", json::array({1, nullptr, "x"})}}}, {"gone", nullptr}}},
                    {"created_at", "2026-12-18T10:00:00Z"}};

// "raw" is null here and the document still decodes, so it can serve as the valid starting point
// from which single members are removed or spoiled.
const json queue = {
    {"redis_available", true},
    {"checked_at", "2026-12-18T10:00:00Z"},
    {"keys", {{"heartbeat", "h"}, {"tasks", "t"}, {"processing", "p"}, {"dlq", "d"}}},
    {"mac_mini",
     {{"raw", nullptr}, {"age_sec", 12}, {"ttl_sec", 60}, {"healthy", true}, {"current_job", ""},
      {"last_error", ""}, {"worker_id", "mini-1"}}},
    {"queue",
     {{"depth", 3}, {"queued_depth", 2}, {"processing_depth", 1}, {"dlq_depth", 0},
      {"oldest_job",
       {{"job_id", "j1"}, {"provider", "mac"}, {"original_name", "a.m4a"}, {"storage_key", "k"},
        {"language", "ru"}, {"duration_sec", 61.5}, {"size_bytes", 1024}}},
      {"limits", {{"max_queue_depth", 100}, {"max_oldest_queued_sec", 600}, {"result_timeout_sec", 900}}}}},
    {"fallback", {{"count_24h", 1}, {"stale_mac_jobs", 0}}}};

// Takes the document by value, so the shared constants stay untouched. For a top-level pointer
// such as "/users" the parent is the root, and the key is erased from the document itself.
json without(json document, const json::json_pointer& pointer) {
    document[pointer.parent_pointer()].erase(pointer.back());
    return document;
}

json with(json document, const json::json_pointer& pointer, json value) {
    // Indexing by pointer creates a missing object key, so this helper can add a member such as
    // "/extra" as well as replace one.
    document[pointer] = std::move(value);
    return document;
}

TEST(AdminRecords, WholeDocumentsDecodeWithTheirValues) {
    const AdminOverviewResponse read = decoded<AdminOverviewResponse>(overview);
    // The initializer is positional: two record members swapped in their declaration would change
    // which number lands where.
    EXPECT_EQ(read, (AdminOverviewResponse{3, 2, 40, 2, 5, 4, 17, QStringLiteral("openrouter")}));

    const AdminPlanResponse readPlan = decoded<AdminPlanResponse>(plan);
    // The plan document has no "id" member; "pro" can only come from its "code".
    EXPECT_EQ(readPlan.id(), "pro");
    EXPECT_EQ(readPlan.features, (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(readPlan.limits.shareAIPromptAllowed);
    // A null date is an absent value, not an error. Empty lists on the next lines are likewise
    // accepted as they are.
    EXPECT_EQ(decoded<AdminPlanResponse>(with(plan, "/updated_at"_json_pointer, nullptr)).updatedAt, std::nullopt);
    EXPECT_TRUE(decoded<AdminPlanResponse>(with(plan, "/features"_json_pointer, json::array())).features.isEmpty());
    EXPECT_TRUE(decoded<AdminPlanPageResponse>(json{{"items", json::array()}}).items.isEmpty());

    // One date is null and the other is missing, and both must end as nullopt. An empty name, by
    // contrast, counts as present.
    const AdminUserResponse readUser = decoded<AdminUserResponse>(
        without(with(user, "/created_at"_json_pointer, nullptr), "/last_login"_json_pointer));
    EXPECT_EQ(readUser.createdAt, std::nullopt);
    EXPECT_EQ(readUser.lastLogin, std::nullopt);
    EXPECT_EQ(decoded<AdminUserResponse>(with(user, "/name"_json_pointer, "")).name, "");

    const AdminAuditLogResponse entry = decoded<AdminAuditLogResponse>(audit);
    EXPECT_TRUE(entry.before.empty());
    const auto& metadata = entry.metadata;
    // Two entries, because the null "gone" is kept as a JSON null value instead of being dropped.
    // The assertion stops the test before the lookups below if an entry is lost.
    ASSERT_EQ(metadata.size(), 2u);
    EXPECT_EQ(metadata.at(QStringLiteral("gone")), AdminJSONValue::null());
    // std::get throws if "nested" was not read as an object. The reference points into entry,
    // which must outlive it.
    const auto& nested = std::get<AdminJSONValue::Object>(metadata.at(QStringLiteral("nested")).value());
    EXPECT_EQ(nested.at(QStringLiteral("a")),
              AdminJSONValue::array({AdminJSONValue::number(1), AdminJSONValue::null(), AdminJSONValue::string("x")}));
    EXPECT_EQ(entry.after.at(QStringLiteral("price")), AdminJSONValue::number(990));

    const AdminTranscriptionQueueResponse report = decoded<AdminTranscriptionQueueResponse>(queue);
    EXPECT_EQ(report.macMini.raw, AdminJSONValue::null());
    EXPECT_EQ(report.macMini.ageSec, 12.0);
    // Stops the test before the next line reads through an empty optional.
    ASSERT_TRUE(report.queue.oldestJob);
    EXPECT_EQ(report.queue.oldestJob->durationSec, 61.5);
    EXPECT_EQ(report.fallback.count24h, 1);
    // A null job and a missing job both mean that there is none; the rest of the queue object is
    // still read.
    EXPECT_FALSE(decoded<AdminTranscriptionQueueResponse>(with(queue, "/queue/oldest_job"_json_pointer, nullptr))
                     .queue.oldestJob);
    EXPECT_FALSE(decoded<AdminTranscriptionQueueResponse>(without(queue, "/queue/oldest_job"_json_pointer))
                     .queue.oldestJob);
    // Members no record names are ignored at any depth.
    EXPECT_EQ(decoded<AdminTranscriptionQueueResponse>(
                  with(with(queue, "/extra"_json_pointer, {1, 2}), "/queue/limits/more"_json_pointer, "x")),
              report);
}

TEST(AdminRecords, IntegersAreWholeNumbersAndNothingIsCoerced) {
    // A number counts as an integer by its value, not by its spelling: 12.0 passes and 990.5 does
    // not. The last two cases are whole but exceed the signed 64-bit maximum of
    // 9223372036854775807, and they must fail instead of wrapping around.
    const struct {
        json value;
        bool accepted;
    } cases[] = {
        {12, true},
        {12.0, true},
        {-3, true},
        {990.5, false},
        {"12", false},
        {true, false},
        {1e19, false},
        {json(std::numeric_limits<std::uint64_t>::max()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const json document = with(overview, "/users"_json_pointer, c.value);
        // Both sides are compared as double, so the member read from 12.0 can be held against the
        // original floating value.
        if (c.accepted)
            EXPECT_EQ(double(decoded<AdminOverviewResponse>(document).users), c.value.get<double>());
        else
            EXPECT_EQ(failurePath<AdminOverviewResponse>(document), "users");
    }
    // Floating members take any number, an integral one as its value.
    const json settings = {{"provider", "p"}, {"openai_base_url", "u"}, {"request_timeout_sec", 30},
                           {"has_openai_api_key", true}, {"has_google_genai_api_key", false},
                           {"has_openrouter_api_key", false}, {"openrouter_base_url", "u"},
                           {"openrouter_http_referer", "r"}, {"openrouter_app_title", "t"}, {"chat_model", "m"},
                           {"chat_temperature", 0.2}, {"chat_max_tokens", 900}, {"sharing_intro_model", "m"},
                           {"sharing_intro_max_tokens", 1}, {"sharing_share_model", "m"},
                           {"sharing_share_temperature", 1}, {"sharing_share_max_tokens", 2},
                           {"memory_llm_model", "m"}, {"memory_llm_small_model", "m"},
                           {"memory_embedding_model", "m"}, {"memory_embedding_dim", 1024},
                           {"memory_reranker_model", "m"}};
    // The document holds the integer 30, which the floating member reads as 30.0.
    EXPECT_EQ(decoded<AdminLLMSettingsResponse>(settings).requestTimeoutSec, 30.0);
    EXPECT_EQ(failurePath<AdminLLMSettingsResponse>(with(settings, "/request_timeout_sec"_json_pointer, "30")),
              "request_timeout_sec");
    // The same record also has members that must be whole: 900.5 is refused for chat_max_tokens
    // although chat_temperature takes 0.2.
    EXPECT_EQ(failurePath<AdminLLMSettingsResponse>(with(settings, "/chat_max_tokens"_json_pointer, 900.5)),
              "chat_max_tokens");
}

// Each required member missing, null or of another type fails the whole document, at its path.
TEST(AdminRecords, EveryRequiredMemberFailsMissingNullOrMistyped) {
    const auto overviewPath = [](const json& d) { return failurePath<AdminOverviewResponse>(d); };
    // The plan is checked inside a page, so the paths also show how an array element is named:
    // "items.Index 0." comes before the member.
    const auto planPath = [](const json& d) { return failurePath<AdminPlanPageResponse>(json{{"items", {d}}}); };
    const auto userPath = [](const json& d) { return failurePath<AdminUserResponse>(d); };
    const auto auditPath = [](const json& d) { return failurePath<AdminAuditLogResponse>(d); };
    const auto queuePath = [](const json& d) { return failurePath<AdminTranscriptionQueueResponse>(d); };
    // Each entry pairs a member with a value of the wrong type. "updated_at" has no place here,
    // since null is allowed for it and the null check would not fail.
    const std::vector<std::pair<const char*, json>> planMembers = {
        {"/code", 1}, {"/price_minor", "1"}, {"/features", "a"}, {"/limits", json::array()},
        {"/limits/share_ai_prompt_allowed", 1}, {"/is_active", 1}, {"/sort_order", 1.5}};
    const std::vector<std::pair<const char*, json>> userMembers = {
        {"/id", 1}, {"/email", 1}, {"/name", 1}, {"/plan", 1}, {"/is_active", 1}, {"/is_staff", 1}, {"/is_superuser", "true"}};
    const std::vector<std::pair<const char*, json>> auditMembers = {
        {"/id", "7"}, {"/actor_email", 1}, {"/action", 1}, {"/object_type", 1}, {"/object_id", 7},
        {"/before", json::array()}, {"/after", "x"}, {"/metadata", 1}};
    // The pointers reach up to three levels down. For the whole-number members the wrong value is
    // often a fraction, such as 30.5 for ttl_sec, which a merely numeric check would let through.
    const std::vector<std::pair<const char*, json>> queueMembers = {
        {"/redis_available", 1},          {"/keys/dlq", 1},          {"/mac_mini/ttl_sec", 30.5},
        {"/mac_mini/healthy", "yes"},     {"/mac_mini/current_job", 1}, {"/mac_mini/last_error", 1},
        {"/mac_mini/worker_id", 1},       {"/queue/depth", "3"},     {"/queue/limits/result_timeout_sec", 1.5},
        {"/queue/oldest_job/job_id", 1},  {"/queue/oldest_job/size_bytes", 1.5},
        {"/fallback/count_24h", "1"},     {"/fallback/stale_mac_jobs", false}};

    // Derives the expected path from the pointer: the leading slash goes, the others become dots,
    // and the prefix comes first. For a plan, "/limits/share_ai_prompt_allowed" gives "items.Index
    // 0.limits.share_ai_prompt_allowed". Missing, null and mistyped must all report this one path.
    const auto check = [](const json& document, const char* pointer, const json& wrong,
                          const std::function<QString(const json&)>& path, const QString& prefix) {
        const json::json_pointer at(pointer);
        QString expected = QString::fromStdString(at.to_string()).mid(1).replace(QLatin1Char('/'), QLatin1Char('.'));
        expected = prefix + expected;
        SCOPED_TRACE(expected.toStdString());
        EXPECT_EQ(path(without(document, at)), expected);
        EXPECT_EQ(path(with(document, at, nullptr)), expected);
        EXPECT_EQ(path(with(document, at, wrong)), expected);
    };
    for (const auto& [key, value] : overview.items()) {
        const std::string pointer = "/" + key;
        // The wrong value depends on the right one: a text member gets the number 1 and a numeric
        // member gets the text "1", which must not be converted.
        check(overview, pointer.c_str(), value.is_string() ? json(1) : json("1"), overviewPath, {});
    }
    for (const auto& [pointer, wrong] : planMembers)
        check(plan, pointer, wrong, planPath, QStringLiteral("items.Index 0."));
    for (const auto& [pointer, wrong] : userMembers)
        check(user, pointer, wrong, userPath, {});
    for (const auto& [pointer, wrong] : auditMembers)
        check(audit, pointer, wrong, auditPath, {});
    for (const auto& [pointer, wrong] : queueMembers)
        check(queue, pointer, wrong, queuePath, {});

    // "raw" may be null but must be there; "count24h" is not the wire key.
    EXPECT_EQ(queuePath(without(queue, "/mac_mini/raw"_json_pointer)), "mac_mini.raw");
    // The misspelled key is ignored like any unknown member, so what is reported is the wire key
    // that is now missing.
    EXPECT_EQ(queuePath(with(without(queue, "/fallback/count_24h"_json_pointer), "/fallback/count24h"_json_pointer, 1)),
              "fallback.count_24h");
    // With the whole object gone, the path stops at the object and names none of its members.
    EXPECT_EQ(queuePath(without(queue, "/fallback"_json_pointer)), "fallback");
    EXPECT_EQ(failurePath<AdminUserPageResponse>(json::object()), "items");
    // The item has its "key", so "title" is the first missing member the decoder meets.
    EXPECT_EQ(failurePath<AdminPromptPageResponse>(json{{"items", {{{"key", "k"}}}}}), "items.Index 0.title");
}

TEST(AdminRecords, PatchesWriteOnlyWhatIsSet) {
    // Bodies are parsed before they are compared, so the order of keys in the written text does
    // not matter.
    const auto body = [](const auto& endpoint) { return json::parse(endpoint.body->toStdString()); };

    EXPECT_EQ(body(AdminEndpoints::updatePrompt({QStringLiteral("summary.main")})), json({{"key", "summary.main"}}));
    // An optional holding an empty string is set and goes out as "", while nullopt leaves the key
    // out. The two nullopt members are therefore absent from the expected body, and false is
    // written because it is a value.
    EXPECT_EQ(body(AdminEndpoints::updatePrompt({QStringLiteral("k"), std::nullopt, QString(), std::nullopt, false})),
              json({{"key", "k"}, {"description", ""}, {"is_active", false}}));

    AdminPlanPatchRequest planPatch{QStringLiteral("pro")};
    EXPECT_EQ(body(AdminEndpoints::updatePlan(planPatch)), json({{"code", "pro"}}));
    planPatch.subtitle = QString();
    // Limits that are set but hold nothing are written as an empty object, unlike limits that are
    // not set at all.
    planPatch.limits = AdminPlanLimitsPatchRequest{};
    planPatch.features = QList<QString>{QStringLiteral("a")};
    EXPECT_EQ(body(AdminEndpoints::updatePlan(planPatch)),
              json({{"code", "pro"}, {"subtitle", ""}, {"features", {"a"}}, {"limits", json::object()}}));

    AdminLLMSettingsPatchRequest keys;
    // make trims the keys and leaves out those with nothing left, including one made only of
    // whitespace such as U+2028. Here an empty key is not written as "", in contrast to the texts
    // of the plan and prompt patches.
    keys.openAIAPIKey = QStringLiteral(" \n\t\u2028");
    keys.googleGenAIAPIKey = QStringLiteral("  sk-1 \n");
    keys.openRouterAPIKey = QString();
    EXPECT_EQ(body(AdminEndpoints::updateLLMSettings(AdminLLMSettingsPatchRequest::make(keys))),
              json({{"google_genai_api_key", "sk-1"}}));
    // A patch with nothing set still has a body, the empty object.
    EXPECT_EQ(body(AdminEndpoints::updateLLMSettings(AdminLLMSettingsPatchRequest::make({}))), json::object());

    AdminLLMSettingsPatchRequest notANumber;
    // JSON has no NaN, and nlohmann would dump it as null. The error must come while the endpoint
    // is being built, before there is a request to send.
    notANumber.chatTemperature = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(AdminEndpoints::updateLLMSettings(notANumber), EncodingError);

    // Limits written as a whole: every member always.
    EXPECT_EQ(json(decoded<AdminPlanLimitsResponse>(limits)), limits);
}

} // namespace
} // namespace sorvel::api
