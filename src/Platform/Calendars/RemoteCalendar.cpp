/*
 * Converts an account's calendar list to and from JSON bytes and looks up configuration text in
 * the user defaults. encode() and decode() have to agree on the same three keys, since decode()
 * turns down the whole list if one object lacks any of them. googleClient() goes through value()
 * with the build's constant as fallback.
 */
#include "Platform/Calendars/RemoteCalendar.h"

#include "SorvelStorage/Blanks.h"
#include "SorvelStorage/UserDefaults.h"

#include <nlohmann/json.hpp>

#ifndef SORVEL_GOOGLE_CLIENT
#define SORVEL_GOOGLE_CLIENT ""
#endif

namespace sorvel::platform {

using Json = nlohmann::json;

QByteArray RemoteCalendar::encode(const QList<RemoteCalendar>& calendars) {
    Json array = Json::array();
    for (const RemoteCalendar& calendar : calendars)
        array.push_back({{"id", calendar.id.toStdString()},
                         {"title", calendar.title.toStdString()},
                         {"primary", calendar.primary}});
    // With the replace handler, invalid UTF-8 becomes a replacement character instead of making
    // dump() throw.
    return QByteArray::fromStdString(array.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<QList<RemoteCalendar>> RemoteCalendar::decode(const QByteArray& bytes) {
    // Exceptions are switched off: malformed text gives a discarded value, which is no array and
    // so returns nothing. A valid "[]" returns an empty list instead.
    const Json array = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!array.is_array()) return std::nullopt;
    QList<RemoteCalendar> calendars;
    for (const Json& object : array) {
        if (!object.is_object()) return std::nullopt;
        const auto id = object.find("id");
        const auto title = object.find("title");
        const auto primary = object.find("primary");
        if (id == object.end() || !id->is_string() || title == object.end() || !title->is_string() ||
            primary == object.end() || !primary->is_boolean())
            return std::nullopt;
        calendars.append({QString::fromStdString(id->get<std::string>()),
                          QString::fromStdString(title->get<std::string>()), primary->get<bool>()});
    }
    return calendars;
}

namespace CalendarKeys {

QString value(const QString& key, const QString& fallback) {
    const QVariant stored = UserDefaults::standard()->value(key);
    // A stored number or list is not converted to text; it counts as unset.
    if (stored.typeId() != QMetaType::QString) return fallback;
    const QString text = trimmedOfSpacesAndTabs(stored.toString()).toString();
    return text.isEmpty() ? fallback : text;
}

QString googleClient() {
    return value(QStringLiteral("sorvel.proto.google.client"), QStringLiteral(SORVEL_GOOGLE_CLIENT));
}

} // namespace CalendarKeys
} // namespace sorvel::platform
