#include "SorvelProto/Design/Cal.h"

namespace sorvel::proto::Cal {

QDateTime startOfDay(const QDateTime& date) {
    return date.toLocalTime().date().startOfDay();
}

QDateTime monthStart(const QDateTime& date) {
    const QDate day = date.toLocalTime().date();
    if (!day.isValid()) return date;
    return QDate(day.year(), day.month(), 1).startOfDay();
}

QDateTime weekStart(const QDateTime& date) {
    const QDate day = date.toLocalTime().date();
    if (!day.isValid()) return date;
    return day.addDays(1 - day.dayOfWeek()).startOfDay();
}

int leadingBlanks(const QDateTime& date) {
    const QDate first = monthStart(date).date();
    return first.isValid() ? first.dayOfWeek() - 1 : 0;
}

} // namespace sorvel::proto::Cal
