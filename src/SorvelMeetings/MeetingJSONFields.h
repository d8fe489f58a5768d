#pragma once

#include "SorvelStorage/JsonCodec.h"

#include <nlohmann/json.hpp>
#include <vector>

// The strict JSON rules the meeting records share.
namespace sorvel::meetings::MeetingJSONFields {

// DecodingError unless the value is an object.
void requireObject(const nlohmann::json& value);

// A time as a JSON number with its full value; EncodingError for NaN or an infinity, which JSON
// cannot carry (the library would write null, and the record would not read back).
double finiteTime(double seconds, const char* key);

// A required array whose every element reads as T; any failure fails the whole field.
template <typename T>
std::vector<T> requiredArray(const nlohmann::json& object, const char* key) {
    const auto array = sorvel::json::field<nlohmann::json>(object, key);
    if (!array.is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, {QLatin1String(key)},
                            QStringLiteral("Expected to decode Array but found %1 instead.")
                                .arg(QString::fromUtf8(array.type_name())));
    std::vector<T> values;
    values.reserve(array.size());
    for (size_t index = 0; index < array.size(); ++index) {
        try {
            values.push_back(array[index].template get<T>());
        } catch (const DecodingError& error) {
            throw DecodingError(
                error.kind(), QStringList{QLatin1String(key), QString::number(index)} + error.codingPath(),
                error.debugDescription(),
                error.kind() == DecodingError::Kind::keyNotFound ? error.missingKey() : error.expectedType());
        }
    }
    return values;
}

} // namespace sorvel::meetings::MeetingJSONFields
