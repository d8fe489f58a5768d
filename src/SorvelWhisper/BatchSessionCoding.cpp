/*
 * Carries doubles through JSON including infinities and NaN, which JSON numbers cannot express.
 * encode() passes a value through prepare(), which replaces such floats with strings, and then
 * dumps it. On the way back number() and optionalNumber() turn the strings into doubles again, but
 * only while a Decoding scope is alive on the same thread; otherwise a string there is a type
 * mismatch.
 */
#include "BatchSessionCoding.h"

#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/JsonCodec.h"

#include <cmath>
#include <limits>

namespace sorvel::whisper {
namespace {

// One flag per thread, so a scope on one thread does not loosen number reading on another.
thread_local bool decodingActive = false;

std::optional<double> nonFinite(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    // The match is exact: "inf" or "NaN" yields nullopt and ends as a type mismatch in toNumber().
    if (text == "+inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

double toNumber(const nlohmann::json& value, const QStringList& path) {
    // Integers pass too, so 3 reads as 3.0.
    if (value.is_number()) return value.get<double>();
    if (BatchSessionCoding::Decoding::active())
        if (auto special = nonFinite(value)) return *special;
    throw DecodingError(DecodingError::Kind::typeMismatch, path,
                        QStringLiteral("Expected to decode Double."));
}

} // namespace

// Rebuilds arrays and objects recursively, so a non-finite float at any depth is replaced before
// dump(), which would write it as null.
nlohmann::json BatchSessionCoding::prepare(const nlohmann::json& value) {
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isnan(number)) return "nan";
        if (std::isinf(number)) return number > 0 ? "+inf" : "-inf";
        return value;
    }
    if (value.is_array()) {
        nlohmann::json copy = nlohmann::json::array();
        for (const auto& item : value)
            copy.push_back(prepare(item));
        return copy;
    }
    if (value.is_object()) {
        nlohmann::json copy = nlohmann::json::object();
        for (const auto& [key, item] : value.items())
            copy[key] = prepare(item);
        return copy;
    }
    return value;
}

QByteArray BatchSessionCoding::encode(const nlohmann::json& value) {
    return QByteArray::fromStdString(prepare(value).dump());
}

nlohmann::json BatchSessionCoding::parse(const QByteArray& bytes) {
    return sorvel::json::parse(bytes);
}

BatchSessionCoding::Decoding::Decoding()
    : m_previous(decodingActive) {
    decodingActive = true;
}
BatchSessionCoding::Decoding::~Decoding() {
    // Restores rather than clears, so when a nested scope ends the enclosing one still applies.
    // Scopes must therefore end in reverse order of their creation.
    decodingActive = m_previous;
}
bool BatchSessionCoding::Decoding::active() {
    return decodingActive;
}

double BatchSessionCoding::number(const nlohmann::json& object, const char* key, const QStringList& path) {
    const auto it = object.find(key);
    // A missing key is reported at the parent's path, a null or mistyped value at the path that
    // includes the key.
    if (it == object.end())
        throw DecodingError(DecodingError::Kind::keyNotFound, path,
                            QStringLiteral("No value associated with key \"%1\"").arg(QLatin1String(key)));
    if (it->is_null())
        throw DecodingError(DecodingError::Kind::valueNotFound, path + QStringList{QLatin1String(key)},
                            QStringLiteral("Expected Double value but found null instead."));
    return toNumber(*it, path + QStringList{QLatin1String(key)});
}

std::optional<double> BatchSessionCoding::optionalNumber(const nlohmann::json& object, const char* key,
                                                         const QStringList& path) {
    const auto it = object.find(key);
    // Only a missing key or null gives nullopt; a value of a wrong type still throws.
    if (it == object.end() || it->is_null()) return std::nullopt;
    return toNumber(*it, path + QStringList{QLatin1String(key)});
}

} // namespace sorvel::whisper
