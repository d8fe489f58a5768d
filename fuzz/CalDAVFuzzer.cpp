// A CalDAV server's multi-status answers, the first byte choosing which: a PROPFIND answer's
// calendars (paths of this server only, titled), or a calendar-query answer's events for one day
// (through libical, series expanded there).

#include "FuzzSupport.h"
#include "Platform/Calendars/CalDAVText.h"

#include <QTimeZone>

using namespace sorvel;
using namespace sorvel::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QString answer = QString::fromUtf8(fuzz::bytes(data + 1, size - 1));
    if (data[0] % 2 == 0) {
        for (const RemoteCalendar& calendar : CalDAVText::calendars(answer)) {
            fuzz::require(CalDAVText::safePath(calendar.id), "a calendar's path is one of this server's");
            fuzz::require(!calendar.title.isEmpty(), "a calendar has a title");
        }
        for (const QString& response : CalDAVText::responses(answer))
            (void)CalDAVText::value(QStringLiteral("href"), response);
        return 0;
    }
    const QDateTime from(QDate(2026, 12, 8), QTime(0, 0), QTimeZone::utc());
    const QDateTime to = from.addDays(1);
    for (const SystemEvent& event : CalDAVText::parse(answer, from, to)) {
        fuzz::require(event.start.isValid() && event.start < to, "an event starts before the day ends");
        fuzz::require(event.minutes >= 0, "an event lasts no negative time");
    }
    return 0;
}
