#pragma once

#include "SyncPayloadValue.h"

#include <optional>

namespace sorvel::api {

// One entry of the account's change log; its cursor is its identity.
struct SyncChange {
    QString cursor;
    // A dotted name such as "meeting.updated"; the stream drops "ping".
    QString type;
    QString entityType;
    QString entityID;
    SyncPayloadValue::Object payload;
    // The server's own text, not parsed.
    std::optional<QString> createdAt;

    [[nodiscard]] const QString& id() const { return cursor; }

    friend bool operator==(const SyncChange&, const SyncChange&) = default;
};

// {"cursor", "type", "entity_type", "entity_id", "payload", "created_at"?}: every key but
// "created_at" required ("payload" an object, possibly empty); null "created_at" is absent and
// absent is left out.
void to_json(nlohmann::json& json, const SyncChange& change);
void from_json(const nlohmann::json& json, SyncChange& change);

} // namespace sorvel::api
