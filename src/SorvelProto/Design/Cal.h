#pragma once

#include <QDateTime>
#include <functional>

namespace sorvel::proto::Cal {

// The one Russian calendar: Gregorian, weeks from Monday, the system's time zone.
QDateTime monthStart(const QDateTime& date);
QDateTime weekStart(const QDateTime& date);
// Grid cells before the first of the month in a Monday-first week: 0 for a Monday, 6 for a Sunday.
int leadingBlanks(const QDateTime& date);
QDateTime startOfDay(const QDateTime& date);
// The date moved by whole days on the local calendar; the date itself when that is no date.
QDateTime addDays(const QDateTime& date, qint64 days);
// Saturday or Sunday, locally.
bool isWeekend(const QDateTime& date);

// The wall clock that "now" and "today" of the dated views and stores come from; tests set another.
std::function<QDateTime()>& clock();
// The start of the current day by that clock.
QDateTime today();

} // namespace sorvel::proto::Cal
