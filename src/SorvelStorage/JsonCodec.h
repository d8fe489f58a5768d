#pragma once

// nlohmann/json serialisers for the Qt value types the records use, and helpers that read
// fields with DecodingError on a bad shape. Absent optional values are left out, never null.

#include "DecodingError.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <variant>

class QJsonValue;

namespace sorvel::json {

// How deep an outside document may nest. Copies, dumps and the decoders walk values recursively,
// so a deeper one would overflow the stack; the platform's own decoder stops at the same depth.
inline constexpr int maximumDepth = 512;

// Whether arrays and objects nest deeper than maximumDepth, brackets counted outside strings: the
// first scan of parse, for a reader that must refuse such a text without parsing it here.
bool nestsTooDeep(QByteArrayView bytes);

// Every JSON the project reads from outside is parsed here: the whole text, one value with
// nothing after it but white space, no NUL byte anywhere, nested at most maximumDepth deep
// (refused by a scan before the parser builds anything that could be walked). DecodingError
// (dataCorrupted) otherwise; its message says where, never quoting the bytes.
template <typename Json = nlohmann::json>
Json parse(QByteArrayView bytes);
// The same, or nothing where parse would throw.
template <typename Json = nlohmann::json>
std::optional<Json> tryParse(QByteArrayView bytes);

// The same judgement for a reader that walks Qt's JSON values: the value parse gives, as Qt's.
// Qt's own parser takes what this one refuses (a lone surrogate, a raw NUL or control character
// in a string), so a file read through it would be valid to one reader and damaged to another.
QJsonValue parseQt(QByteArrayView bytes);
std::optional<QJsonValue> tryParseQt(QByteArrayView bytes);
QJsonValue toQt(const nlohmann::json& value);

// ISO 8601 in UTC with "Z" and whole seconds: 2026-12-16T21:17:59Z.
QString isoDate(const QDateTime& date);
// Accepts ISO 8601 with "Z" or an offset, with or without a fraction; nothing on anything else.
std::optional<QDateTime> parseIsoDate(const QString& text);
// Upper-case UUID without braces.
QString uuidText(const QUuid& uuid);

// The platform decoder's strictness: no bool or fraction read as a whole number, no number read
// as text. Other types are left to their serialisers.
template <typename T>
bool hasJsonTypeOf(const nlohmann::json& value) {
    if constexpr (std::is_same_v<T, bool>)
        return value.is_boolean();
    else if constexpr (std::is_integral_v<T>)
        return value.is_number_integer() &&
               (std::is_signed_v<T> || value.is_number_unsigned() || value.template get<std::int64_t>() >= 0);
    else if constexpr (std::is_floating_point_v<T>)
        return value.is_number();
    else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, std::string>)
        return value.is_string();
    else
        return true;
}

template <typename T>
void putOptional(nlohmann::json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

// The field's value; DecodingError (keyNotFound / typeMismatch) when it is missing or of another type.
template <typename T>
T field(const nlohmann::json& object, const char* key, const QStringList& path = {}) {
    if (!object.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, path, QStringLiteral("Expected an object"));
    const auto it = object.find(key);
    if (it == object.end())
        throw DecodingError(DecodingError::Kind::keyNotFound, path,
                            QStringLiteral("No value associated with key \"%1\"").arg(QLatin1String(key)),
                            QLatin1String(key));
    if (it->is_null())
        throw DecodingError(DecodingError::Kind::valueNotFound, path + QStringList{QLatin1String(key)},
                            QStringLiteral("Expected a value but found null instead"));
    if (!hasJsonTypeOf<T>(*it))
        throw DecodingError(
            DecodingError::Kind::typeMismatch, path + QStringList{QLatin1String(key)},
            QStringLiteral("Expected to decode %1 but found %2 instead.")
                .arg(QString::fromUtf8(typeid(T).name()), QString::fromUtf8(it->type_name())));
    try {
        return it->template get<T>();
    } catch (const DecodingError& error) {
        throw DecodingError(error.kind(), path + QStringList{QLatin1String(key)}, error.debugDescription());
    } catch (const nlohmann::json::exception& error) {
        throw DecodingError(DecodingError::Kind::typeMismatch, path + QStringList{QLatin1String(key)},
                            QString::fromUtf8(error.what()));
    }
}

// The field's value, or nothing when it is missing or null.
template <typename T>
std::optional<T> optionalField(const nlohmann::json& object, const char* key, const QStringList& path = {}) {
    if (!object.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, path, QStringLiteral("Expected an object"));
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!hasJsonTypeOf<T>(*it))
        throw DecodingError(
            DecodingError::Kind::typeMismatch, path + QStringList{QLatin1String(key)},
            QStringLiteral("Expected to decode %1 but found %2 instead.")
                .arg(QString::fromUtf8(typeid(T).name()), QString::fromUtf8(it->type_name())));
    try {
        return it->template get<T>();
    } catch (const DecodingError& error) {
        throw DecodingError(error.kind(), path + QStringList{QLatin1String(key)}, error.debugDescription());
    } catch (const nlohmann::json::exception& error) {
        throw DecodingError(DecodingError::Kind::typeMismatch, path + QStringList{QLatin1String(key)},
                            QString::fromUtf8(error.what()));
    }
}

// A JSON value kept as a std::variant: the Null alternative written as null, a map from text as an
// object, every other alternative as its own JSON form.
template <typename Null, typename Variant>
void writeVariant(nlohmann::json& json, const Variant& value) {
    std::visit(
        [&json](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Null>) {
                json = nullptr;
            } else if constexpr (requires { payload.begin()->second; }) {
                json = nlohmann::json::object();
                for (const auto& [key, member] : payload)
                    json[key.toStdString()] = member;
            } else {
                json = payload;
            }
        },
        value);
}

} // namespace sorvel::json

namespace nlohmann {

template <>
struct adl_serializer<QString> {
    static void to_json(json& j, const QString& value) { j = value.toStdString(); }
    static void from_json(const json& j, QString& value) {
        value = QString::fromStdString(j.get<std::string>());
    }
};

template <>
struct adl_serializer<QDateTime> {
    static void to_json(json& j, const QDateTime& value) { j = sorvel::json::isoDate(value).toStdString(); }
    static void from_json(const json& j, QDateTime& value);
};

template <>
struct adl_serializer<QUuid> {
    static void to_json(json& j, const QUuid& value) { j = sorvel::json::uuidText(value).toStdString(); }
    static void from_json(const json& j, QUuid& value);
};

} // namespace nlohmann
