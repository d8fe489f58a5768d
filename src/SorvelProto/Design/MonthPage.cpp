/*
 * Builds the date lists of a month grid. They step in whole QDate days and convert to a QDateTime
 * last, so days of 23 or 25 hours shift nothing.
 */
#include "SorvelProto/Design/MonthPage.h"

#include "SorvelProto/Design/Cal.h"

namespace sorvel::proto {

MonthPage MonthPage::month(int number) const {
    const QDate day = anchor.toLocalTime().date();
    if (!day.isValid()) return *this;
    const QDate first = QDate(day.year(), 1, 1).addMonths(number - 1);
    if (!first.isValid()) return *this;
    return {first.startOfDay()};
}

QList<QDateTime> MonthPage::cells() const {
    // With 2 leading blanks the first cell is two days before the 1st.
    const QDate first = Cal::monthStart(anchor).date().addDays(-Cal::leadingBlanks(anchor));
    QList<QDateTime> result;
    result.reserve(42);
    for (int i = 0; i < 42; ++i)
        result << first.addDays(i).startOfDay();
    return result;
}

QList<QDateTime> MonthPage::days() const {
    const QDate first = Cal::monthStart(anchor).date();
    // An invalid month start still gives 30 entries, all invalid.
    const int count = first.isValid() ? first.daysInMonth() : 30;
    QList<QDateTime> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result << first.addDays(i).startOfDay();
    return result;
}

} // namespace sorvel::proto
