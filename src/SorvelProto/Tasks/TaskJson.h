#pragma once

// The JSON forms the task files share: whole-second UTC dates with "Z" and pretty, sorted output
// with "/" as it is.

#include "SorvelProto/Library/JsonWriter.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/JsonCodec.h"

#include <QByteArray>
#include <QDateTime>
#include <nlohmann/json.hpp>

namespace sorvel::proto::TaskJson {

inline std::string date(const QDateTime& value) {
    return wholeSecondDate(value).toStdString();
}

// A date of exactly the whole-second "Z" form; DecodingError for any other text.
inline QDateTime date(const nlohmann::json& object, const char* key) {
    const QString text = sorvel::json::field<QString>(object, key);
    const std::string utf8 = text.toStdString();
    const std::optional<QDateTime> read = parseWholeSecondDate(utf8);
    if (!read)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {QLatin1String(key)},
                            QStringLiteral("Expected date string to be ISO8601-formatted."));
    return *read;
}

// nlohmann keeps an object's keys sorted; it never escapes "/".
inline QByteArray pretty(const nlohmann::json& value) {
    return QByteArray::fromStdString(value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

inline QByteArray compact(const nlohmann::json& value) {
    return QByteArray::fromStdString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The whole text as JSON; DecodingError when it is none.
inline nlohmann::json parse(const QByteArray& bytes) {
    return sorvel::json::parse(QByteArrayView(bytes));
}

} // namespace sorvel::proto::TaskJson
