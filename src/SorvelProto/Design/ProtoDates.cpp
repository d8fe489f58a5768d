/*
 * Passes QML calls on to Cal, DateName, MonthPage and demoDate(), and holds no state. What it adds
 * is shape: date lists become QVariantList, and each anchor is wrapped in a temporary MonthPage.
 */
#include "SorvelProto/Design/ProtoDates.h"

#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Design/DemoDate.h"
#include "SorvelProto/Design/MonthPage.h"

namespace sorvel::proto {

namespace {
QVariantList toVariants(const QList<QDateTime>& dates) {
    QVariantList list;
    list.reserve(dates.size());
    for (const QDateTime& date : dates)
        list << date;
    return list;
}
} // namespace

QStringList ProtoDates::weekdayLetters() const {
    return DateName::weekdayLetters();
}
QString ProtoDates::human(const QDateTime& date) const {
    // Today is taken from Cal's clock instead of the default argument of DateName::human(), so the
    // names follow whatever time that clock reports.
    return DateName::human(date, Cal::clock()());
}
QString ProtoDates::format(const QDateTime& date, const QString& pattern) const {
    return DateName::format(date, pattern);
}
QDateTime ProtoDates::monthStart(const QDateTime& date) const {
    return Cal::monthStart(date);
}
QDateTime ProtoDates::weekStart(const QDateTime& date) const {
    return Cal::weekStart(date);
}
int ProtoDates::leadingBlanks(const QDateTime& date) const {
    return Cal::leadingBlanks(date);
}
QVariantList ProtoDates::cells(const QDateTime& anchor) const {
    return toVariants(MonthPage{anchor}.cells());
}
QVariantList ProtoDates::days(const QDateTime& anchor) const {
    return toVariants(MonthPage{anchor}.days());
}
QDateTime ProtoDates::month(const QDateTime& anchor, int number) const {
    // When the anchor or the wanted month is invalid, the anchor itself comes back, not a month
    // start.
    return MonthPage{anchor}.month(number).anchor;
}
QDateTime ProtoDates::demo(int index) const {
    return demoDate(index);
}

} // namespace sorvel::proto
