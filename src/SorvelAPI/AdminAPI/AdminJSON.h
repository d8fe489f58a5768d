#pragma once

#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/JsonCodec.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

// Strict readers for the admin records: a required member is present with its own JSON type, an
// optional one may be missing or null, nothing is coerced, and a failure names the whole key
// path down to the member that failed.
namespace sorvel::api::AdminJSON {

// The error again with the key (or "Index N") in front of its path.
[[noreturn]] void rethrowUnder(const DecodingError& error, const QString& key);

// The object's member; DecodingError when the value is no object, or the member is missing or null.
const nlohmann::json& required(const nlohmann::json& object, const char* key);
// The member, or nothing when it is missing or null.
const nlohmann::json* present(const nlohmann::json& object, const char* key);

// A whole number in the signed 64-bit range: a JSON integer, or a float with an integral value.
std::int64_t integer(const nlohmann::json& value);
std::int64_t integer(const nlohmann::json& object, const char* key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, const char* key);

double number(const nlohmann::json& object, const char* key);
std::optional<double> optionalNumber(const nlohmann::json& object, const char* key);
bool flag(const nlohmann::json& object, const char* key);
QString text(const nlohmann::json& object, const char* key);
std::optional<QString> optionalText(const nlohmann::json& object, const char* key);
QList<QString> texts(const nlohmann::json& object, const char* key);

// A nested record read by its own from_json, its failures placed under the key.
template <typename T>
T record(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = required(object, key);
    try {
        return value.get<T>();
    } catch (const DecodingError& error) {
        rethrowUnder(error, QLatin1String(key));
    }
}

template <typename T>
std::optional<T> optionalRecord(const nlohmann::json& object, const char* key) {
    const nlohmann::json* value = present(object, key);
    if (!value) return std::nullopt;
    try {
        return value->get<T>();
    } catch (const DecodingError& error) {
        rethrowUnder(error, QLatin1String(key));
    }
}

// An array of records, each element's failure placed under the key and its index.
template <typename T>
QList<T> records(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = required(object, key);
    if (!value.is_array())
        throw DecodingError(DecodingError::Kind::typeMismatch, {QLatin1String(key)},
                            QStringLiteral("Expected to decode Array but found %1 instead.")
                                .arg(QString::fromUtf8(value.type_name())));
    QList<T> read;
    read.reserve(qsizetype(value.size()));
    for (std::size_t index = 0; index < value.size(); ++index) {
        try {
            read.append(value[index].get<T>());
        } catch (const DecodingError& error) {
            try {
                rethrowUnder(error, QStringLiteral("Index %1").arg(index));
            } catch (const DecodingError& indexed) {
                rethrowUnder(indexed, QLatin1String(key));
            }
        }
    }
    return read;
}

// A record that must be a JSON object, checked before its members are read.
void requireObject(const nlohmann::json& value);

} // namespace sorvel::api::AdminJSON
