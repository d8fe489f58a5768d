#pragma once

#include "SorvelStorage/DecodingError.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

namespace sorvel::api::RawWords {

// One case of a text-valued enumeration and its word on the wire.
template <typename E>
struct Word {
    E value;
    const char* raw;
};

template <typename E>
QString rawOf(std::span<const Word<E>> words, E value) {
    for (const auto& word : words)
        if (word.value == value) return QLatin1String(word.raw);
    return {};
}

// Exact and case-sensitive: nothing for any other text.
template <typename E>
std::optional<E> valueOf(std::span<const Word<E>> words, const QString& raw) {
    for (const auto& word : words)
        if (raw == QLatin1String(word.raw)) return word.value;
    return std::nullopt;
}

// The JSON reading: a value that is no text, or a word outside the table, fails.
template <typename E>
E fromJson(std::span<const Word<E>> words, const nlohmann::json& json, const char* type) {
    if (!json.is_string())
        throw DecodingError(DecodingError::Kind::typeMismatch, {},
                            QStringLiteral("Expected to decode String but found %1 instead.")
                                .arg(QString::fromUtf8(json.type_name())));
    const QString raw = QString::fromStdString(json.get<std::string>());
    const auto known = valueOf(words, raw);
    if (!known)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("Cannot initialize %1 from invalid String value %2")
                                .arg(QLatin1String(type), raw));
    return *known;
}

} // namespace sorvel::api::RawWords
