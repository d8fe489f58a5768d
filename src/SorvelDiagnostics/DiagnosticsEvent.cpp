/*
 * Builds a checked event and turns it into JSON. The constructor moves its arguments into the
 * fields, then validates the fields, so a throw there means no event comes into being.
 */
#include "DiagnosticsEvent.h"

#include "DiagnosticsPrivacy.h"
#include "SorvelStorage/JsonCodec.h"

namespace sorvel::diagnostics {

DiagnosticsEvent::DiagnosticsEvent(DiagnosticsLogLevel level, QString category, QString message,
                                   DiagnosticsMetadata metadata, QDateTime timestamp)
    : timestamp(std::move(timestamp))
    , level(level)
    , category(std::move(category))
    , message(std::move(message))
    , metadata(std::move(metadata)) {
    // The parameters share the fields' names and were moved from above; without this-> the checks
    // would read the emptied parameters.
    DiagnosticsPrivacy::validatePublicField(this->category, QStringLiteral("category"));
    DiagnosticsPrivacy::validatePublicField(this->message, QStringLiteral("message"));
    DiagnosticsPrivacy::publicMetadata(this->metadata);
}

nlohmann::ordered_json DiagnosticsEvent::toJson() const {
    // Starts as an object so that empty metadata is written as {} and not null. QMap iterates by
    // key, so the entries come out sorted.
    nlohmann::ordered_json meta = nlohmann::ordered_json::object();
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        meta[it.key().toStdString()] = it.value().toStdString();
    nlohmann::ordered_json object;
    object["timestamp"] = json::isoDate(timestamp).toStdString();
    object["level"] = rawValue(level).toStdString();
    object["category"] = category.toStdString();
    object["message"] = message.toStdString();
    object["metadata"] = std::move(meta);
    return object;
}

} // namespace sorvel::diagnostics
