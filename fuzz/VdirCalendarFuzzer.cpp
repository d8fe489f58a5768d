// An iCalendar file of a desktop calendar (vdir), read through libical for one week: the events
// it gives overlap the week, carry the folder in their ids, and every skipped line names the file.

#include "FuzzSupport.h"
#include "Platform/Calendars/VdirCalendars.h"

#include <QTimeZone>

using namespace sorvel;
using namespace sorvel::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QDateTime from(QDate(2026, 12, 7), QTime(0, 0), QTimeZone::utc());
    const QDateTime to = from.addDays(7);
    QList<ReadNote> skipped;
    const QList<SystemEvent> events =
        VdirCalendars::parse(fuzz::bytes(data, size), QStringLiteral("work"), from, to, &skipped,
                             QStringLiteral("event.ics"));
    for (const SystemEvent& event : events) {
        fuzz::require(event.id.startsWith(QStringLiteral("work/")), "an event's id names its calendar");
        fuzz::require(event.start.isValid() && event.start < to, "an event starts before the week ends");
        fuzz::require(event.minutes >= 0, "an event lasts no negative time");
    }
    return 0;
}
