#pragma once

#include "SorvelStorage/JsonCodec.h"

#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// The strict JSON rules the meeting records share.
namespace sorvel::meetings::MeetingJSONFields {

// DecodingError unless the value is an object.
void requireObject(const nlohmann::json& value);

// A time as a JSON number with its full value; EncodingError for NaN or an infinity, which JSON
// cannot carry (the library would write null, and the record would not read back).
double finiteTime(double seconds, const char* key);

// The array's elements, each read as T; any failure fails the whole field, naming the element.
template <typename T>
std::vector<T> elements(const nlohmann::json& array, const char* key) {
    if (!array.is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, {QLatin1String(key)},
                            QStringLiteral("Expected to decode Array but found %1 instead.")
                                .arg(QString::fromUtf8(array.type_name())));
    std::vector<T> values;
    values.reserve(array.size());
    for (size_t index = 0; index < array.size(); ++index) {
        const QStringList path{QLatin1String(key), QString::number(index)};
        if (!sorvel::json::hasJsonTypeOf<T>(array[index]))
            throw DecodingError(
                DecodingError::Kind::typeMismatch, path,
                QStringLiteral("Expected to decode %1 but found %2 instead.")
                    .arg(QString::fromUtf8(typeid(T).name()), QString::fromUtf8(array[index].type_name())));
        try {
            values.push_back(array[index].template get<T>());
        } catch (const nlohmann::json::exception& error) {
            throw DecodingError(DecodingError::Kind::typeMismatch, path, QString::fromUtf8(error.what()));
        } catch (const DecodingError& error) {
            throw DecodingError(error.kind(), path + error.codingPath(), error.debugDescription(),
                                error.kind() == DecodingError::Kind::keyNotFound ? error.missingKey()
                                                                                 : error.expectedType());
        }
    }
    return values;
}

// A required array whose every element reads as T; any failure fails the whole field.
template <typename T>
std::vector<T> requiredArray(const nlohmann::json& object, const char* key) {
    return elements<T>(sorvel::json::field<nlohmann::json>(object, key), key);
}

// An optional array: nothing when the key is missing or null, else every element as T.
template <typename T>
std::optional<std::vector<T>> optionalArray(const nlohmann::json& object, const char* key) {
    const auto array = sorvel::json::optionalField<nlohmann::json>(object, key);
    if (!array) return std::nullopt;
    return elements<T>(*array, key);
}

// An optional array read as empty when the key is missing or null.
template <typename T>
std::vector<T> arrayOrEmpty(const nlohmann::json& object, const char* key) {
    return optionalArray<T>(object, key).value_or(std::vector<T>{});
}

// An optional array of texts read as a list, empty when the key is missing or null.
QStringList textsOrEmpty(const nlohmann::json& object, const char* key);
// The texts as a JSON array, [] when there are none.
nlohmann::json textArray(const QStringList& texts);

} // namespace sorvel::meetings::MeetingJSONFields
