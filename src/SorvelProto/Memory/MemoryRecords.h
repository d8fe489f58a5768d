#pragma once

#include "MemoryEnvelope.h"
#include "SorvelAPI/APIEndpoint.h"
#include "SorvelAPI/APIResponses.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace sorvel::proto {

// The memory endpoints' wire records. Replies read strictly: a required member missing or null,
// or any named member of the wrong type, fails the reply.

struct MemoryRememberRequest {
    QString title;
    QString text;
    // "record:<id>" or "note:<path>": the kind is "doc" for a note, and only a record sends segments.
    QString key;
    QList<MemoryEnvelope::Segment> segments;

    // {"title", "text", "kind", "segments"?, "event_id"}, in that order.
    [[nodiscard]] QByteArray encoded() const;
};

struct MemoryRememberResponse {
    std::optional<qint64> sourceID;
    std::optional<qint64> jobID;
    std::optional<QString> action;
    std::optional<bool> encoded;
    std::optional<QString> status;
    std::optional<int> ahead;
};
void from_json(const nlohmann::json& json, MemoryRememberResponse& reply);

struct MemoryJob {
    qint64 sourceID = 0;
    qint64 id = 0;
    QString state;
    std::optional<QString> error;
    std::optional<int> traces;
    std::optional<int> ahead;
};
void from_json(const nlohmann::json& json, MemoryJob& job);

struct MemoryQueueDTO {
    std::vector<MemoryJob> items;
};
void from_json(const nlohmann::json& json, MemoryQueueDTO& queue);

struct MemorySource {
    qint64 sourceID = 0;
    qint64 charEnd = 0;
    int facts = 0;
    QString text;
    bool truncated = false;
};
void from_json(const nlohmann::json& json, MemorySource& source);

// One memory source as the server lists it.
struct MemoryListItem {
    qint64 sourceID = 0;
    QString title;
    std::optional<QString> occurredAt;
    std::optional<QString> kind;
    int traces = 0;
    bool encoded = false;
    std::optional<QString> queue;

    friend bool operator==(const MemoryListItem&, const MemoryListItem&) = default;
};
void from_json(const nlohmann::json& json, MemoryListItem& item);

// One public share link of the account.
struct MemoryShare {
    QString slug;
    QString title;
    bool revoked = false;
    int views = 0;
    QString url;

    friend bool operator==(const MemoryShare&, const MemoryShare&) = default;
};
void from_json(const nlohmann::json& json, MemoryShare& share);

struct MemoryItemsDTO {
    std::vector<MemoryListItem> items;
};
void from_json(const nlohmann::json& json, MemoryItemsDTO& items);

struct MemorySharesDTO {
    std::vector<MemoryShare> items;
};
void from_json(const nlohmann::json& json, MemorySharesDTO& shares);

// Bearer with one refresh; ids and slugs go in as one encoded segment, and one that would leave
// it (empty, ".", "..", control characters) fails with APIError::transport before sending.
namespace MemoryEndpoints {

inline constexpr double rememberTimeout = 180;
inline constexpr double exportTimeout = 180;

api::APIEndpoint<MemoryRememberResponse> remember(const MemoryRememberRequest& request);
api::APIEndpoint<MemoryQueueDTO> queue();
// "max_chars" 32000 for a full page, 200 for a short one.
api::APIEndpoint<MemorySource> source(qint64 sourceID, qint64 start, bool full);
api::APIEndpoint<api::BinaryResponse> forget(qint64 sourceID);
api::APIEndpoint<MemoryItemsDTO> list();
api::APIEndpoint<MemorySharesDTO> shares();
api::APIEndpoint<api::BinaryResponse> revoke(const QString& slug);
api::APIEndpoint<api::BinaryResponse> exportAll();

} // namespace MemoryEndpoints
} // namespace sorvel::proto
