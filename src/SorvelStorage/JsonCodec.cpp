#include "JsonCodec.h"

#include <QRegularExpression>

namespace sorvel::json {

QString isoDate(const QDateTime& date) {
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseIsoDate(const QString& text) {
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{1,9})?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!shape.match(text).hasMatch()) return std::nullopt;
    QString normalised = text;
    // Qt reads at most milliseconds; keep three digits of a longer fraction.
    static const QRegularExpression longFraction(QStringLiteral("\\.(\\d{3})\\d+"));
    normalised.replace(longFraction, QStringLiteral(".\\1"));
    const QDateTime date = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    if (!date.isValid()) return std::nullopt;
    return date.toUTC();
}

QString uuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace sorvel::json

namespace nlohmann {

void adl_serializer<QDateTime>::from_json(const json& j, QDateTime& value) {
    if (!j.is_string())
        throw sorvel::DecodingError(sorvel::DecodingError::Kind::typeMismatch, {},
                                    QStringLiteral("Expected to decode a date string"));
    const auto date = sorvel::json::parseIsoDate(QString::fromStdString(j.get<std::string>()));
    if (!date)
        throw sorvel::DecodingError(sorvel::DecodingError::Kind::dataCorrupted, {},
                                    QStringLiteral("Expected date string to be ISO8601-formatted."));
    value = *date;
}

void adl_serializer<QUuid>::from_json(const json& j, QUuid& value) {
    if (!j.is_string())
        throw sorvel::DecodingError(sorvel::DecodingError::Kind::typeMismatch, {},
                                    QStringLiteral("Expected to decode a UUID string"));
    const QString text = QString::fromStdString(j.get<std::string>());
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() || text.size() != 36)
        throw sorvel::DecodingError(sorvel::DecodingError::Kind::dataCorrupted, {},
                                    QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    value = uuid;
}

} // namespace nlohmann
