/*
 * Writes one change as a JSON object and reads it back, the free-form payload going through
 * SyncPayloadValue both ways.
 */
#include "SyncChange.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::api {

void to_json(nlohmann::json& json, const SyncChange& change) {
    json = nlohmann::json{{"cursor", change.cursor},
                          {"type", change.type},
                          {"entity_type", change.entityType},
                          {"entity_id", change.entityID},
                          {"payload", SyncPayloadValue::object(change.payload)}};
    sorvel::json::putOptional(json, "created_at", change.createdAt);
}

void from_json(const nlohmann::json& json, SyncChange& change) {
    const auto payload = sorvel::json::field<nlohmann::json>(json, "payload");
    // Checked before the conversion because SyncPayloadValue reads an array or a string just as
    // willingly, and the std::get below would then throw std::bad_variant_access instead of a
    // DecodingError that names the key.
    if (!payload.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, {QStringLiteral("payload")},
                            QStringLiteral("Expected to decode Dictionary but found %1 instead.")
                                .arg(QString::fromUtf8(payload.type_name())));
    // Filled aside and moved over last: when a key is missing or has the wrong type, the throw
    // leaves the caller's change as it was.
    SyncChange read;
    read.cursor = sorvel::json::field<QString>(json, "cursor");
    read.type = sorvel::json::field<QString>(json, "type");
    read.entityType = sorvel::json::field<QString>(json, "entity_type");
    read.entityID = sorvel::json::field<QString>(json, "entity_id");
    read.payload = std::get<SyncPayloadValue::Object>(payload.get<SyncPayloadValue>().value());
    read.createdAt = sorvel::json::optionalField<QString>(json, "created_at");
    change = std::move(read);
}

} // namespace sorvel::api
