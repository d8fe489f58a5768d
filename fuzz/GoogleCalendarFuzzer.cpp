// A Google calendar's events reply, read as the client reads it: the JSON object's "items", each
// through the event reader. An event it gives starts at a valid time, has a title, lasts an hour
// and counts no negative guests. The stored list of calendars, read from the same bytes, survives
// its own encoding.

#include "FuzzSupport.h"
#include "SorvelProto/Tasks/GoogleCalendar.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace sorvel;
using namespace sorvel::proto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body = fuzz::bytes(data, size);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject answer = document.isObject() ? document.object() : QJsonObject();
    for (const QJsonValue& value : answer.value(QStringLiteral("items")).toArray()) {
        const std::optional<SystemEvent> event = GoogleCalendar::event(value.toObject());
        if (!event) continue;
        fuzz::require(event->start.isValid(), "an event starts at a valid time");
        fuzz::require(!event->title.isEmpty() || value.toObject().value(QStringLiteral("summary")).isString(),
                      "an event without a summary has a title of its own");
        fuzz::require(event->minutes == 60 && event->guests >= 0, "an event lasts an hour with its guests");
    }
    if (const auto calendars = RemoteCalendar::decode(body)) {
        const auto again = RemoteCalendar::decode(RemoteCalendar::encode(*calendars));
        fuzz::require(again == calendars, "the stored calendars survive their encoding");
    }
    return 0;
}
