/*
 * Holds the shared JSON checks and text-list conversions that need no template; textsOrEmpty
 * builds on the header's arrayOrEmpty.
 */
#include "MeetingJSONFields.h"

#include "SorvelStorage/EncodingError.h"

#include <cmath>

namespace sorvel::meetings::MeetingJSONFields {

void requireObject(const nlohmann::json& value) {
    // The error's path is empty because the value does not know its own place. The elements
    // template puts key and index in front, so the third segment's error reads segments, 2.
    if (!value.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, {},
                            QStringLiteral("Expected to decode Dictionary but found %1 instead.")
                                .arg(QString::fromUtf8(value.type_name())));
}

double finiteTime(double seconds, const char* key) {
    // Both infinities are reported as "infinity"; only NaN gives "nan".
    if (!std::isfinite(seconds))
        throw EncodingError(
            {QLatin1String(key)},
            QStringLiteral("Unable to encode Double.%1 directly in JSON.")
                .arg(std::isnan(seconds) ? QStringLiteral("nan") : QStringLiteral("infinity")));
    return seconds;
}

QStringList textsOrEmpty(const nlohmann::json& object, const char* key) {
    std::vector<QString> texts = arrayOrEmpty<QString>(object, key);
    // The vector ends with this call, so its texts are moved into the list.
    return QStringList(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
}

nlohmann::json textArray(const QStringList& texts) {
    // Starting from array() matters when texts is empty: a default json value would stay null.
    nlohmann::json array = nlohmann::json::array();
    for (const QString& text : texts)
        array.push_back(text);
    return array;
}

} // namespace sorvel::meetings::MeetingJSONFields
