/*
 * Converts a queued event to JSON and back. Reading is strict: member fetches a key and refuses a
 * missing or null one, text or isoTimestamp then checks the value, and the first problem ends the
 * decoding with a DecodingError. The coding path grows with each nested key, so the error tells
 * where the bad value sits. Writing produces the same five keys that reading demands.
 */
#include "DiagnosticsPendingEvent.h"

#include "SorvelStorage/JsonCodec.h"

#include <QRegularExpression>

namespace sorvel::diagnostics {
namespace {

using Kind = DecodingError::Kind;

// The result refers into object, which must outlive it. A missing key is reported at the parent's
// path with the key named apart; a null one at the path that includes the key.
const nlohmann::json& member(const nlohmann::json& object, const char* key, const QStringList& path) {
    const auto it = object.find(key);
    if (it == object.end())
        throw DecodingError(
            Kind::keyNotFound, path,
            QStringLiteral("No value associated with key \"%1\".").arg(QLatin1StringView(key)),
            QLatin1StringView(key));
    if (it->is_null())
        throw DecodingError(Kind::valueNotFound, path + QStringList{QLatin1StringView(key)},
                            QStringLiteral("Expected String value but found null instead."),
                            QStringLiteral("String"));
    return *it;
}

QString text(const nlohmann::json& value, const QStringList& path) {
    // Checked first, since get on another type would throw the JSON library's own exception,
    // without the coding path.
    if (!value.is_string())
        throw DecodingError(Kind::typeMismatch, path,
                            QStringLiteral("Expected to decode String but found another value instead."),
                            QStringLiteral("String"));
    return QString::fromStdString(value.get<std::string>());
}

// Only the internet date-time form with whole seconds and "Z", as the queue writes it.
QDateTime isoTimestamp(const nlohmann::json& value, const QStringList& path) {
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    const QString raw = text(value, path);
    // The shape is tested before parsing, so fractional seconds or a numeric offset are refused
    // whatever the parser accepts.
    const auto date = shape.match(raw).hasMatch() ? json::parseIsoDate(raw) : std::nullopt;
    if (!date)
        throw DecodingError(Kind::dataCorrupted, path,
                            QStringLiteral("Expected date string to be ISO8601-formatted."));
    return *date;
}

} // namespace

nlohmann::ordered_json DiagnosticsPendingEvent::toJson() const {
    // Starts as an object because a default-made JSON value is null: empty metadata has to be
    // written as {} for fromJson to accept it.
    nlohmann::ordered_json meta = nlohmann::ordered_json::object();
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        meta[it.key().toStdString()] = it.value().toStdString();
    nlohmann::ordered_json object;
    object["timestamp"] = json::isoDate(timestamp).toStdString();
    object["level"] = level.toStdString();
    object["category"] = category.toStdString();
    object["message"] = message.toStdString();
    object["metadata"] = std::move(meta);
    return object;
}

DiagnosticsPendingEvent DiagnosticsPendingEvent::fromJson(const nlohmann::json& object,
                                                          const QStringList& path) {
    if (!object.is_object())
        throw DecodingError(
            Kind::typeMismatch, path,
            QStringLiteral("Expected to decode Dictionary<String, Any> but found another value."),
            QStringLiteral("Dictionary<String, Any>"));
    DiagnosticsPendingEvent event;
    event.timestamp =
        isoTimestamp(member(object, "timestamp", path), path + QStringList{QStringLiteral("timestamp")});
    // Read in this order, so when both level and message are missing the error names level. Keys
    // beyond the five are ignored.
    for (const auto& [key, target] :
         {std::pair{"level", &event.level}, std::pair{"category", &event.category},
          std::pair{"message", &event.message}})
        *target = text(member(object, key, path), path + QStringList{QLatin1StringView(key)});
    const QStringList metaPath = path + QStringList{QStringLiteral("metadata")};
    const nlohmann::json& meta = member(object, "metadata", path);
    if (!meta.is_object())
        throw DecodingError(
            Kind::typeMismatch, metaPath,
            QStringLiteral("Expected to decode Dictionary<String, String> but found another value."),
            QStringLiteral("Dictionary<String, String>"));
    for (auto it = meta.begin(); it != meta.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // Values must be strings: with an empty starting path, a number under "size" fails with
        // the path "metadata", "size".
        event.metadata.insert(key, text(it.value(), metaPath + QStringList{key}));
    }
    return event;
}

} // namespace sorvel::diagnostics
