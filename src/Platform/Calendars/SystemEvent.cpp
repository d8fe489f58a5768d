/*
 * Derives an event's display values from raw text and times: the call service its text names, its
 * start on the local clock and its length in minutes. The functions are static and share no state;
 * record() in VdirEvents.cpp fills events through them.
 */
#include "Platform/Calendars/SystemEvent.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace sorvel::platform {

std::optional<QString> SystemEvent::callService(const QString& text) {
    // Hosts as meeting links carry them; earlier rows win over later ones, wherever they stand.
    static const std::array<std::pair<const char16_t*, const char16_t*>, 9> table{{
        {u"zoom.us", u"Zoom"},
        {u"meet.google.com", u"Google Meet"},
        {u"telemost", u"Телемост"},
        {u"teams.microsoft.com", u"Teams"},
        {u"t.me/", u"Telegram"},
        {u"webinar.ru", u"Вебинар"},
        {u"толк.контур", u"Толк"},
        {u"talk.kontur", u"Толк"},
        {u"whereby", u"Whereby"},
    }};
    // Only the text is lowered, so each pattern in the table has to be lower case itself to match.
    const QString lowered = text.toLower();
    for (const auto& [pattern, answer] : table)
        if (lowered.contains(QString::fromUtf16(pattern))) return QString::fromUtf16(answer);
    return std::nullopt;
}

QString SystemEvent::clock(const QDateTime& start) {
    return start.toLocalTime().toString(QStringLiteral("HH:mm"));
}

int SystemEvent::minutesBetween(const QDateTime& start, const QDateTime& end) {
    // Division drops the odd seconds: 3,599 s give 59 minutes, while 200 s give 3 and are raised
    // to 5. The upper cap keeps the narrowing to int from overflowing.
    const qint64 minutes = start.secsTo(end) / 60;
    return minutes < 5 ? 5 : int(std::min<qint64>(minutes, std::numeric_limits<int>::max()));
}

} // namespace sorvel::platform
