#include "JsonCodec.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <limits>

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

// What the parser itself would take wrongly, or nothing: arrays and objects nested deeper than
// limit, counting the brackets outside strings, and (when asked) a NUL byte anywhere. The parser
// never nests deeper than this, valid text or not: it stops at the first error, and up to there
// it sees strings where this scan does. Far cheaper than a parser callback (five times the parse
// on a large transcript). Its lexer takes NUL for the end of the input, so a value followed by a
// NUL and anything at all would read as whole; JSON holds no NUL byte anywhere, in strings or out.
std::optional<QString> scanRefusal(QByteArrayView bytes, int limit, bool refuseNul = true) {
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\0' && refuseNul) return QStringLiteral("A NUL byte at offset %1.").arg(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return QStringLiteral("Too many nested arrays or dictionaries (more than %1).").arg(limit);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

} // namespace

bool nestsTooDeep(QByteArrayView bytes) {
    return scanRefusal(bytes, maximumDepth, false).has_value();
}

template <typename Json>
Json parse(QByteArrayView bytes) {
    if (const std::optional<QString> refusal = scanRefusal(bytes, maximumDepth)) throw invalidJson(*refusal);
    try {
        return Json::parse(bytes.begin(), bytes.end());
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

QJsonValue toQt(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::boolean:
        return value.get<bool>();
    case Type::number_integer:
        return qint64(value.get<std::int64_t>());
    case Type::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number <= std::uint64_t(std::numeric_limits<qint64>::max())) return qint64(number);
        return double(number);
    }
    case Type::number_float:
        return value.get<double>();
    case Type::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Type::array: {
        QJsonArray array;
        for (const auto& item : value)
            array.append(toQt(item));
        return array;
    }
    case Type::object: {
        QJsonObject object;
        for (auto it = value.begin(); it != value.end(); ++it)
            object.insert(QString::fromStdString(it.key()), toQt(it.value()));
        return object;
    }
    default:
        return QJsonValue(QJsonValue::Null);
    }
}

QJsonValue parseQt(QByteArrayView bytes) {
    return toQt(parse(bytes));
}

std::optional<QJsonValue> tryParseQt(QByteArrayView bytes) {
    const std::optional<nlohmann::json> parsed = tryParse(bytes);
    if (!parsed) return std::nullopt;
    return toQt(*parsed);
}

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
