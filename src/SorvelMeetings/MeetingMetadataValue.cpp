/*
 * Converts a metadata value to and from JSON, one variant alternative for each kind of value.
 * Reading tests the kinds in a fixed order and calls itself for the elements of arrays and the
 * members of objects, so nesting in the data becomes call depth.
 */
#include "MeetingMetadataValue.h"

#include "SorvelStorage/JsonCodec.h"

#include <limits>

namespace sorvel::meetings {
namespace {

// nlohmann keeps a whole number above 2^63 - 1 as unsigned; such a value has no 64-bit signed form.
bool readsAsSignedInteger(const nlohmann::json& json) {
    // The unsigned test has to come first, because nlohmann's is_number_integer is true for
    // unsigned numbers too: 9223372036854775808 would pass it and turn negative as a qint64. Here
    // it is refused and reads as a double.
    if (json.is_number_unsigned())
        return json.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max());
    return json.is_number_integer();
}

} // namespace

void to_json(nlohmann::json& json, const MeetingMetadataValue& value) {
    sorvel::json::writeVariant<MeetingMetadataValue::Null>(json, value.value());
}

void from_json(const nlohmann::json& json, MeetingMetadataValue& value) {
    using Value = MeetingMetadataValue::Value;
    if (json.is_null()) {
        value = Value(MeetingMetadataValue::Null{});
    } else if (json.is_boolean()) {
        value = Value(json.get<bool>());
    } else if (readsAsSignedInteger(json)) {
        // A parsed 2 ends here, while 2.0 is held as a float and goes on to the double branch.
        value = Value(json.get<qint64>());
    } else if (json.is_number()) {
        value = Value(json.get<double>());
    } else if (json.is_string()) {
        value = Value(json.get<QString>());
    } else if (json.is_array()) {
        MeetingMetadataValue::Array elements;
        elements.reserve(json.size());
        for (const auto& element : json)
            elements.push_back(element.get<MeetingMetadataValue>());
        value = Value(std::move(elements));
    } else if (json.is_object()) {
        MeetingMetadataValue::Object members;
        for (const auto& [key, member] : json.items())
            members.emplace(QString::fromStdString(key), member.get<MeetingMetadataValue>());
        value = Value(std::move(members));
    } else {
        // Only nlohmann's binary and discarded values get this far.
        throw DecodingError(
            DecodingError::Kind::dataCorrupted, {},
            QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
    }
}

} // namespace sorvel::meetings
