/*
 * Converts the admin console's records from JSON, and one patch request to JSON. nlohmann::json
 * finds these overloads by argument type, so they must stay in the records' namespace. Larger
 * records are built from smaller ones: pages read their items, and the queue response reads its
 * nested parts, through the conversions defined here. Fields are filled by position, so the order
 * of reads has to follow the order of members in each struct.
 */
#include "AdminConsoleRecords.h"

#include "AdminJSON.h"

namespace sorvel::api {
namespace {

namespace J = AdminJSON;
using nlohmann::json;

} // namespace

void from_json(const json& json, AdminPromptResponse& value) {
    J::requireObject(json);
    // The list is complete before it is assigned, so an exception from one of the reads leaves
    // value as it was. Reads run from left to right, so the first bad key is the one reported.
    value = {J::text(json, "key"),     J::text(json, "title"),     J::text(json, "description"),
             J::text(json, "content"), J::flag(json, "is_active"), J::optionalText(json, "updated_at")};
}

void from_json(const json& json, AdminPromptPageResponse& value) {
    // Only "items" is read; other keys in the page are ignored.
    value.items = J::records<AdminPromptResponse>(json, "items");
}

// An absent field is left out instead of being written as null, which keeps "not changed" apart
// from a new value. With key "k" and isActive false the result is {"key":"k","is_active":false};
// an empty title that is set is written too.
void to_json(json& json, const AdminPromptPatchRequest& value) {
    json = {{"key", value.key}};
    if (value.title) json["title"] = *value.title;
    if (value.description) json["description"] = *value.description;
    if (value.content) json["content"] = *value.content;
    if (value.isActive) json["is_active"] = *value.isActive;
}

void from_json(const json& json, AdminUserResponse& value) {
    J::requireObject(json);
    // The three flags share a type, so swapping two of them would still compile and silently mix
    // up staff and superuser rights.
    value = {J::text(json, "id"),
             J::text(json, "email"),
             J::text(json, "name"),
             J::text(json, "plan"),
             J::flag(json, "is_active"),
             J::flag(json, "is_staff"),
             J::flag(json, "is_superuser"),
             J::optionalText(json, "created_at"),
             J::optionalText(json, "last_login")};
}

void from_json(const json& json, AdminUserPageResponse& value) {
    value.items = J::records<AdminUserResponse>(json, "items");
}

void from_json(const json& json, AdminAuditLogResponse& value) {
    J::requireObject(json);
    // before, after and metadata are read by adminJSONObject and not as text, and like the flags
    // above they would swap unnoticed.
    value = {J::integer(json, "id"),
             J::text(json, "actor_email"),
             J::text(json, "action"),
             J::text(json, "object_type"),
             J::text(json, "object_id"),
             adminJSONObject(json, "before"),
             adminJSONObject(json, "after"),
             adminJSONObject(json, "metadata"),
             J::optionalText(json, "created_at")};
}

void from_json(const json& json, AdminAuditLogPageResponse& value) {
    value.items = J::records<AdminAuditLogResponse>(json, "items");
}

void from_json(const json& json, AdminTranscriptionKeys& value) {
    J::requireObject(json);
    value = {J::text(json, "heartbeat"), J::text(json, "tasks"), J::text(json, "processing"), J::text(json, "dlq")};
}

void from_json(const json& json, AdminTranscriptionMacMini& value) {
    J::requireObject(json);
    // Filled field by field in a local and moved out at the end, so a failure halfway does not
    // leave value partly updated.
    AdminTranscriptionMacMini read;
    const auto raw = json.find("raw");
    // Only presence is tested. A "raw" that is null passes this check and is left to
    // AdminJSONValue's own conversion.
    if (raw == json.end())
        throw DecodingError(DecodingError::Kind::keyNotFound, {}, QStringLiteral("No value associated with key \"raw\"."),
                            QStringLiteral("raw"));
    read.raw = raw->get<AdminJSONValue>();
    read.at = J::optionalText(json, "at");
    read.ageSec = J::optionalNumber(json, "age_sec");
    read.ttlSec = J::integer(json, "ttl_sec");
    read.healthy = J::flag(json, "healthy");
    read.currentJob = J::text(json, "current_job");
    read.lastSuccessAt = J::optionalText(json, "last_success_at");
    read.lastError = J::text(json, "last_error");
    read.workerID = J::text(json, "worker_id");
    value = std::move(read);
}

void from_json(const json& json, AdminTranscriptionOldestJob& value) {
    J::requireObject(json);
    // age_sec is read as an optional number, while duration_sec goes through the plain number
    // helper and size_bytes through the integer one.
    value = {J::text(json, "job_id"),         J::optionalText(json, "queued_at"),
             J::optionalNumber(json, "age_sec"), J::text(json, "provider"),
             J::text(json, "original_name"),  J::text(json, "storage_key"),
             J::text(json, "language"),       J::number(json, "duration_sec"),
             J::integer(json, "size_bytes")};
}

void from_json(const json& json, AdminTranscriptionQueueLimits& value) {
    J::requireObject(json);
    value = {J::integer(json, "max_queue_depth"), J::integer(json, "max_oldest_queued_sec"),
             J::integer(json, "result_timeout_sec")};
}

void from_json(const json& json, AdminTranscriptionQueueState& value) {
    J::requireObject(json);
    // The four depths are all integers, so only their order ties each key to its member.
    // oldest_job is the one part read through optionalRecord.
    value = {J::integer(json, "depth"),
             J::integer(json, "queued_depth"),
             J::integer(json, "processing_depth"),
             J::integer(json, "dlq_depth"),
             J::optionalRecord<AdminTranscriptionOldestJob>(json, "oldest_job"),
             J::record<AdminTranscriptionQueueLimits>(json, "limits")};
}

void from_json(const json& json, AdminTranscriptionFallback& value) {
    J::requireObject(json);
    value = {J::integer(json, "count_24h"), J::integer(json, "stale_mac_jobs")};
}

void from_json(const json& json, AdminTranscriptionQueueResponse& value) {
    J::requireObject(json);
    // The last four parts are records of their own, read by the conversions above, so a change to
    // one of those also changes what this response accepts.
    value = {J::flag(json, "redis_available"),
             J::optionalText(json, "checked_at"),
             J::optionalText(json, "error"),
             J::record<AdminTranscriptionKeys>(json, "keys"),
             J::record<AdminTranscriptionMacMini>(json, "mac_mini"),
             J::record<AdminTranscriptionQueueState>(json, "queue"),
             J::record<AdminTranscriptionFallback>(json, "fallback")};
}

} // namespace sorvel::api
