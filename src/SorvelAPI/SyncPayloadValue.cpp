/*
 * Converts payload values to JSON and back, calling itself for the members of objects and the
 * elements of arrays, so nesting is followed to any depth the stack allows.
 */
#include "SyncPayloadValue.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::api {

void to_json(nlohmann::json& json, const SyncPayloadValue& value) {
    sorvel::json::writeVariant<SyncPayloadValue::Null>(json, value.value());
}

void from_json(const nlohmann::json& json, SyncPayloadValue& value) {
    if (json.is_null()) {
        value = SyncPayloadValue::null();
    } else if (json.is_boolean()) {
        value = SyncPayloadValue::boolean(json.get<bool>());
    } else if (json.is_number()) {
        // A whole number above 2^53 may lose its last digits: 9007199254740993 is read as
        // 9007199254740992.
        value = SyncPayloadValue::number(json.get<double>());
    } else if (json.is_string()) {
        value = SyncPayloadValue::string(json.get<QString>());
    } else if (json.is_object()) {
        // Collected aside and assigned after the loop, so a member that throws leaves the value as
        // it was.
        SyncPayloadValue::Object members;
        for (const auto& [key, member] : json.items())
            members.emplace(QString::fromStdString(key), member.get<SyncPayloadValue>());
        value = SyncPayloadValue::object(std::move(members));
    } else if (json.is_array()) {
        SyncPayloadValue::Array elements;
        elements.reserve(json.size());
        for (const auto& element : json)
            elements.push_back(element.get<SyncPayloadValue>());
        value = SyncPayloadValue::array(std::move(elements));
    } else {
        // Left for the kinds of nlohmann::json that are no JSON value: binary and discarded.
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("Unsupported sync payload value."));
    }
}

} // namespace sorvel::api
