#include "MeetingJSONFields.h"

#include "SorvelStorage/EncodingError.h"

#include <cmath>

namespace sorvel::meetings::MeetingJSONFields {

void requireObject(const nlohmann::json& value) {
    if (!value.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, {},
                            QStringLiteral("Expected to decode Dictionary but found %1 instead.")
                                .arg(QString::fromUtf8(value.type_name())));
}

double finiteTime(double seconds, const char* key) {
    if (!std::isfinite(seconds))
        throw EncodingError(
            {QLatin1String(key)},
            QStringLiteral("Unable to encode Double.%1 directly in JSON.")
                .arg(std::isnan(seconds) ? QStringLiteral("nan") : QStringLiteral("infinity")));
    return seconds;
}

} // namespace sorvel::meetings::MeetingJSONFields
