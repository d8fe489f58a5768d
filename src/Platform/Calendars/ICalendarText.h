#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace sorvel::platform::ICalendarText {

// A text value with "\", ";" and "," escaped and every line break (CRLF, CR, LF) as "\n".
QString escaped(const QString& text);
// One content line, folded so no physical line passes 75 octets (a fold never splits a UTF-8
// character), each ending in CRLF.
QByteArray folded(const QString& line);
// A time as UTC "yyyyMMdd'T'HHmmss'Z'".
QString utc(const QDateTime& time);

// One event in its own calendar object: CRLF lines, times in UTC, the notes only when not empty.
QByteArray event(const QString& uid, const QString& title, const QDateTime& start, int minutes,
                 const std::optional<QString>& notes, const QDateTime& stamp);

// A calendar file with its event of that UID (not an override of one instance) starting anew and
// lasting `minutes`, its stamp renewed, and everything else as the file holds it, whoever wrote
// it. Nothing when the file is no UTF-8 iCalendar text libical reads without a fault, or holds no
// such event: such a file is for its writer to mend, not for a rewrite.
std::optional<QByteArray> moved(const QByteArray& file, const QString& uid, const QDateTime& start, int minutes,
                                const QDateTime& stamp);

} // namespace sorvel::platform::ICalendarText
