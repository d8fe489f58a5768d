#include "JsonCodec.h"

#include <QRegularExpression>

namespace sorvel::json {
namespace {

DecodingError invalidJson(const QString& where) {
    return DecodingError(DecodingError::Kind::dataCorrupted, {},
                         QStringLiteral("The given data was not valid JSON. ") + where);
}

// The parser quotes the bytes it last read, which may be part of a secret: keep only where.
QString withoutQuote(const char* what) {
    QString text = QString::fromUtf8(what);
    const qsizetype quote = text.indexOf(QStringLiteral("; last read:"));
    if (quote >= 0) text.truncate(quote);
    return text;
}

} // namespace

template <typename Json>
Json parse(QByteArrayView bytes) {
    // Depth 0 is the outermost value; a container opened there is the first level.
    const typename Json::parser_callback_t bounded = [](int depth, typename Json::parse_event_t event,
                                                        Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= maximumDepth)
            throw invalidJson(
                QStringLiteral("Too many nested arrays or dictionaries (more than %1).").arg(maximumDepth));
        return true;
    };
    try {
        return Json::parse(bytes.begin(), bytes.end(), bounded);
    } catch (const nlohmann::json::exception& error) {
        throw invalidJson(withoutQuote(error.what()));
    }
}

template <typename Json>
std::optional<Json> tryParse(QByteArrayView bytes) {
    try {
        return parse<Json>(bytes);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

template nlohmann::json parse(QByteArrayView);
template nlohmann::ordered_json parse(QByteArrayView);
template std::optional<nlohmann::json> tryParse(QByteArrayView);
template std::optional<nlohmann::ordered_json> tryParse(QByteArrayView);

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
