/*
 * Plain comparable values for the replies the admin calls return, plus the one prompt edit they
 * send. Replies are filled by the from_json overloads at the end, and the patch is written by the
 * single to_json, so each record travels in one direction. Larger replies nest smaller ones: a
 * page wraps a list of rows, and the queue response joins keys, worker, queue state and fallback
 * counts. The members carry defaults because nlohmann's get<T>() builds an empty record first and
 * then has it filled.
 */
#pragma once

#include "AdminRecords.h"

// The admin family's prompt, user, audit-log and transcription-queue records, read as strictly as
// those of AdminRecords.h. Timestamps stay the server's text.
namespace sorvel::api {

struct AdminPromptResponse {
    QString key;
    QString title;
    QString description;
    QString content;
    bool isActive = false;
    std::optional<QString> updatedAt;

    // The key doubles as the identity, so there is no second field that could drift from it. The
    // reference lives only as long as this record, so copy it before the record goes away.
    [[nodiscard]] const QString& id() const { return key; }
    friend bool operator==(const AdminPromptResponse&, const AdminPromptResponse&) = default;
};

struct AdminPromptPageResponse {
    QList<AdminPromptResponse> items;
    friend bool operator==(const AdminPromptPageResponse&, const AdminPromptPageResponse&) = default;
};

// The key is mandatory because it tells which prompt is edited. The other fields need an unset
// state beside their real values: isActive holding false is an edit, and `if (patch.isActive)` is
// true for it, because that tests presence and not the flag.
struct AdminPromptPatchRequest {
    QString key;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> content;
    std::optional<bool> isActive;

    friend bool operator==(const AdminPromptPatchRequest&, const AdminPromptPatchRequest&) = default;
};

struct AdminUserResponse {
    QString id;
    QString email;
    QString name;
    QString plan;
    // The three flags are independent. Nothing here makes a superuser also staff or active, so
    // test the one that matters.
    bool isActive = false;
    bool isStaff = false;
    bool isSuperuser = false;
    std::optional<QString> createdAt;
    std::optional<QString> lastLogin;

    friend bool operator==(const AdminUserResponse&, const AdminUserResponse&) = default;
};

// Carries rows alone, with no total or cursor. A page as long as the limit that was asked for
// therefore doesn't tell whether more users exist.
struct AdminUserPageResponse {
    QList<AdminUserResponse> items;
    friend bool operator==(const AdminUserPageResponse&, const AdminUserPageResponse&) = default;
};

struct AdminAuditLogResponse {
    std::int64_t id = 0;
    QString actorEmail;
    QString action;
    QString objectType;
    QString objectID;
    // The type admits only an object at the top level of these three, while the members inside are
    // free-form JSON.
    AdminJSONValue::Object before;
    AdminJSONValue::Object after;
    AdminJSONValue::Object metadata;
    std::optional<QString> createdAt;

    friend bool operator==(const AdminAuditLogResponse&, const AdminAuditLogResponse&) = default;
};

struct AdminAuditLogPageResponse {
    QList<AdminAuditLogResponse> items;
    friend bool operator==(const AdminAuditLogPageResponse&, const AdminAuditLogPageResponse&) = default;
};

struct AdminTranscriptionKeys {
    QString heartbeat;
    QString tasks;
    QString processing;
    QString dlq;
    friend bool operator==(const AdminTranscriptionKeys&, const AdminTranscriptionKeys&) = default;
};

// The last heartbeat of the server's "Mac mini" transcription worker.
struct AdminTranscriptionMacMini {
    // Any JSON value, null included; the key itself is required.
    AdminJSONValue raw;
    std::optional<QString> at;
    // Unset differs from 0, which is a real age.
    std::optional<double> ageSec;
    std::int64_t ttlSec = 0;
    // Nothing in this type ties the flag to the ages: it can hold true with ageSec 90 and ttlSec
    // 60, so don't treat one as proof of the other.
    bool healthy = false;
    QString currentJob;
    std::optional<QString> lastSuccessAt;
    QString lastError;
    QString workerID;

    friend bool operator==(const AdminTranscriptionMacMini&, const AdminTranscriptionMacMini&) = default;
};

struct AdminTranscriptionOldestJob {
    QString jobID;
    std::optional<QString> queuedAt;
    std::optional<double> ageSec;
    QString provider;
    QString originalName;
    QString storageKey;
    QString language;
    // Unlike ageSec, this and sizeBytes have no unset state, so a default 0 looks the same as a
    // reported 0.
    double durationSec = 0;
    std::int64_t sizeBytes = 0;

    friend bool operator==(const AdminTranscriptionOldestJob&, const AdminTranscriptionOldestJob&) = default;
};

struct AdminTranscriptionQueueLimits {
    std::int64_t maxQueueDepth = 0;
    std::int64_t maxOldestQueuedSec = 0;
    std::int64_t resultTimeoutSec = 0;
    friend bool operator==(const AdminTranscriptionQueueLimits&, const AdminTranscriptionQueueLimits&) = default;
};

struct AdminTranscriptionQueueState {
    // The four counts are stored side by side and never reconciled here. Don't assume that depth
    // equals queuedDepth plus processingDepth.
    std::int64_t depth = 0;
    std::int64_t queuedDepth = 0;
    std::int64_t processingDepth = 0;
    std::int64_t dlqDepth = 0;
    // Check this before use even when depth is above 0, since the type doesn't link the two.
    std::optional<AdminTranscriptionOldestJob> oldestJob;
    AdminTranscriptionQueueLimits limits;
    friend bool operator==(const AdminTranscriptionQueueState&, const AdminTranscriptionQueueState&) = default;
};

struct AdminTranscriptionFallback {
    std::int64_t count24h = 0;
    std::int64_t staleMacJobs = 0;
    friend bool operator==(const AdminTranscriptionFallback&, const AdminTranscriptionFallback&) = default;
};

struct AdminTranscriptionQueueResponse {
    // The nested records below are not optional, so they exist whatever this flag says. Look at it
    // before taking a depth of 0 for an empty queue.
    bool redisAvailable = false;
    std::optional<QString> checkedAt;
    std::optional<QString> error;
    AdminTranscriptionKeys keys;
    AdminTranscriptionMacMini macMini;
    AdminTranscriptionQueueState queue;
    AdminTranscriptionFallback fallback;

    // Equality descends into every nested record and compares doubles exactly. An ageSec going
    // from 4.0 to 5.0, or a new checkedAt, makes two polls unequal though the queue is the same.
    friend bool operator==(const AdminTranscriptionQueueResponse&, const AdminTranscriptionQueueResponse&) = default;
};

// nlohmann finds these overloads by argument-dependent lookup, so they have to stay in the
// namespace of their types.
void from_json(const nlohmann::json& json, AdminPromptResponse& value);
void from_json(const nlohmann::json& json, AdminPromptPageResponse& value);
void to_json(nlohmann::json& json, const AdminPromptPatchRequest& value);
void from_json(const nlohmann::json& json, AdminUserResponse& value);
void from_json(const nlohmann::json& json, AdminUserPageResponse& value);
void from_json(const nlohmann::json& json, AdminAuditLogResponse& value);
void from_json(const nlohmann::json& json, AdminAuditLogPageResponse& value);
void from_json(const nlohmann::json& json, AdminTranscriptionKeys& value);
void from_json(const nlohmann::json& json, AdminTranscriptionMacMini& value);
void from_json(const nlohmann::json& json, AdminTranscriptionOldestJob& value);
void from_json(const nlohmann::json& json, AdminTranscriptionQueueLimits& value);
void from_json(const nlohmann::json& json, AdminTranscriptionQueueState& value);
void from_json(const nlohmann::json& json, AdminTranscriptionFallback& value);
void from_json(const nlohmann::json& json, AdminTranscriptionQueueResponse& value);

} // namespace sorvel::api
