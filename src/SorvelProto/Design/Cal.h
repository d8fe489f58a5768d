#pragma once

#include <QDateTime>

namespace sorvel::proto::Cal {

// The one Russian calendar: Gregorian, weeks from Monday, the system's time zone.
QDateTime monthStart(const QDateTime& date);
QDateTime weekStart(const QDateTime& date);
// Grid cells before the first of the month in a Monday-first week: 0 for a Monday, 6 for a Sunday.
int leadingBlanks(const QDateTime& date);
QDateTime startOfDay(const QDateTime& date);

} // namespace sorvel::proto::Cal
