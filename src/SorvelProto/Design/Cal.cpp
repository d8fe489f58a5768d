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

QDateTime addDays(const QDateTime& date, qint64 days) {
    const QDateTime moved = date.toLocalTime().addDays(days);
    return moved.isValid() ? moved : date;
}

bool isWeekend(const QDateTime& date) {
    return date.toLocalTime().date().dayOfWeek() >= 6;
}

std::function<QDateTime()>& clock() {
    static std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    return now;
}

QDateTime today() {
    return startOfDay(clock()());
}

int leadingBlanks(const QDateTime& date) {
    const QDate first = monthStart(date).date();
    return first.isValid() ? first.dayOfWeek() - 1 : 0;
}

} // namespace sorvel::proto::Cal
