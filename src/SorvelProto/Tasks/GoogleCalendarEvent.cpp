// One event of a Google calendar's reply, read apart from the client so the reader needs none.
#include "SorvelProto/Tasks/GoogleCalendar.h"

#include <QJsonArray>
#include <QUuid>

namespace sorvel::proto {

std::optional<SystemEvent> GoogleCalendar::event(const QJsonObject& item) {
    const QString text =
        item.value(QStringLiteral("start")).toObject().value(QStringLiteral("dateTime")).toString();
    // Date, time to the second and an offset or "Z"; no fractions.
    if (text.size() < 20 || text.contains(QLatin1Char('.'))) return std::nullopt;
    const QDateTime start = QDateTime::fromString(text, Qt::ISODate);
    if (!start.isValid()) return std::nullopt;
    SystemEvent made;
    made.id = item.value(QStringLiteral("id")).isString()
                  ? item.value(QStringLiteral("id")).toString()
                  : QUuid::createUuid().toString(QUuid::WithoutBraces);
    made.title = item.value(QStringLiteral("summary")).isString()
                     ? item.value(QStringLiteral("summary")).toString()
                     : QStringLiteral("Без названия");
    made.start = start.toLocalTime();
    made.time = SystemEvent::clock(made.start);
    made.minutes = 60;
    made.guests = item.value(QStringLiteral("attendees")).isArray()
                      ? int(item.value(QStringLiteral("attendees")).toArray().size())
                      : 0;
    QStringList texts;
    for (const char* key : {"hangoutLink", "location"})
        if (item.value(QLatin1String(key)).isString())
            texts.append(item.value(QLatin1String(key)).toString());
    made.call = SystemEvent::callService(texts.join(QLatin1Char(' ')));
    return made;
}

} // namespace sorvel::proto
