/*
 * Turns JSON members into C++ values, or throws a DecodingError that tells where the shape was
 * wrong. Keyed readers go through required, which settles non-object, missing and null before the
 * type is looked at. The optional ones ask present first and then hand over to the strict reader,
 * so an optional member of the wrong type still fails. Paths grow from the inside out: a reader
 * reports its own key, and rethrowUnder puts the enclosing key in front as the error travels up.
 */
#include "AdminJSON.h"

#include <cmath>

namespace sorvel::api::AdminJSON {
namespace {

// Must not return, because callers go straight on to read the value as the type just refused.
[[noreturn]] void mismatch(const char* key, const char* expected, const nlohmann::json& found) {
    throw DecodingError(DecodingError::Kind::typeMismatch, {QLatin1String(key)},
                        QStringLiteral("Expected to decode %1 but found %2 instead.")
                            .arg(QLatin1String(expected), QString::fromUtf8(found.type_name())),
                        QLatin1String(expected));
}

// 2^63: the first double past the signed 64-bit range.
constexpr double integerBound = 9223372036854775808.0;

std::optional<std::int64_t> wholeNumber(const nlohmann::json& value) {
    // Tested first because nlohmann's is_number_integer is also true for unsigned values. Without
    // this branch 9223372036854775808 would be read as a negative number.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > std::uint64_t(INT64_MAX)) return std::nullopt;
        return std::int64_t(unsignedValue);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 3.0 passes and becomes 3, while 3.5 is refused and not rounded.
        if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
        // The bounds are uneven on purpose: -2^63 fits in the type, 2^63 doesn't. INT64_MAX itself
        // rounds up to 2^63 as a double, so a test against it with > would let 2^63 through to an
        // undefined conversion.
        if (number < -integerBound || number >= integerBound) return std::nullopt;
        return std::int64_t(number);
    }
    return std::nullopt;
}

} // namespace

void rethrowUnder(const DecodingError& error, const QString& key) {
    // With key "Index 2" and an inner path of limits, sources_limit, the new path is Index 2,
    // limits, sources_limit.
    QStringList path{key};
    path += error.codingPath();
    // The last constructor argument means the missing key for keyNotFound and the expected type
    // otherwise, so it has to be fetched to match the kind.
    const QString subject = error.kind() == DecodingError::Kind::keyNotFound ? error.missingKey() : error.expectedType();
    throw DecodingError(error.kind(), path, error.debugDescription(), subject);
}

void requireObject(const nlohmann::json& value) {
    if (!value.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, {},
                            QStringLiteral("Expected to decode Dictionary but found %1 instead.")
                                .arg(QString::fromUtf8(value.type_name())),
                            QStringLiteral("Dictionary"));
}

// The result refers into the caller's JSON, so it must not outlive that object.
const nlohmann::json& required(const nlohmann::json& object, const char* key) {
    requireObject(object);
    const auto it = object.find(key);
    // The path stays empty here and the key travels as the missing key. The finished path
    // therefore names the record that lacks the member, not the member.
    if (it == object.end())
        throw DecodingError(DecodingError::Kind::keyNotFound, {},
                            QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)),
                            QLatin1String(key));
    if (it->is_null())
        throw DecodingError(DecodingError::Kind::valueNotFound, {QLatin1String(key)},
                            QStringLiteral("Expected a value but found null instead."));
    return *it;
}

// Forgives a missing or null member only; a value that is no object still throws.
const nlohmann::json* present(const nlohmann::json& object, const char* key) {
    requireObject(object);
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Knows no key, so its path is empty, and it reports a single kind for every refusal.
std::int64_t integer(const nlohmann::json& value) {
    if (const std::optional<std::int64_t> whole = wholeNumber(value)) return *whole;
    throw DecodingError(DecodingError::Kind::typeMismatch, {},
                        QStringLiteral("Expected a whole number in the Int64 range."), QStringLiteral("Int64"));
}

std::int64_t integer(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = required(object, key);
    if (const std::optional<std::int64_t> whole = wholeNumber(value)) return *whole;
    // Two failures are told apart: the string "7" is a type mismatch, while 7.5 or 1e30 is a
    // number that can't be held and counts as corrupted data.
    if (!value.is_number()) mismatch(key, "Int64", value);
    throw DecodingError(DecodingError::Kind::dataCorrupted, {QLatin1String(key)},
                        QStringLiteral("Parsed JSON number does not fit in Int64."), QStringLiteral("Int64"));
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, const char* key) {
    if (!present(object, key)) return std::nullopt;
    return integer(object, key);
}

double number(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = required(object, key);
    if (!value.is_number()) mismatch(key, "Double", value);
    // Integers are accepted too: 30 reads as 30.0. Those beyond 2^53 may lose their last digits.
    return value.get<double>();
}

std::optional<double> optionalNumber(const nlohmann::json& object, const char* key) {
    if (!present(object, key)) return std::nullopt;
    return number(object, key);
}

bool flag(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = required(object, key);
    // 0 and 1 are refused.
    if (!value.is_boolean()) mismatch(key, "Bool", value);
    return value.get<bool>();
}

QString text(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = required(object, key);
    if (!value.is_string()) mismatch(key, "String", value);
    return QString::fromStdString(value.get<std::string>());
}

std::optional<QString> optionalText(const nlohmann::json& object, const char* key) {
    if (!present(object, key)) return std::nullopt;
    return text(object, key);
}

// All or nothing: the first element that is no string discards the list, with a path such as
// features, Index 1. An empty array gives an empty list.
QList<QString> texts(const nlohmann::json& object, const char* key) {
    const nlohmann::json& value = required(object, key);
    if (!value.is_array()) mismatch(key, "Array", value);
    QList<QString> read;
    for (std::size_t index = 0; index < value.size(); ++index) {
        if (!value[index].is_string())
            throw DecodingError(DecodingError::Kind::typeMismatch,
                                {QLatin1String(key), QStringLiteral("Index %1").arg(index)},
                                QStringLiteral("Expected to decode String but found %1 instead.")
                                    .arg(QString::fromUtf8(value[index].type_name())),
                                QStringLiteral("String"));
        read.append(QString::fromStdString(value[index].get<std::string>()));
    }
    return read;
}

} // namespace sorvel::api::AdminJSON
