/*
 * Works out what a date picker shows for a month: the title, the day cells, the turned page and
 * the quick dates. Nothing is kept between calls: the caller passes the anchor and the chosen day
 * each time, and the current day is read from the shared clock. The static functions do the
 * calendar work, and grid and quick repack their results into maps for QML.
 */
#include "SorvelProto/Summary/DatePicker.h"

#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Design/MonthPage.h"

namespace sorvel::proto {
namespace {

// Both sides go to local time first, so moments written in different time zones match when they
// fall on the same local day. An invalid date matches no valid one, so an unset choice selects no
// cell.
bool sameDay(const QDateTime& a, const QDateTime& b) {
    return a.toLocalTime().date() == b.toLocalTime().date();
}

// The start of today plus days; the start of today when the calendar cannot say.
QDateTime daysFromToday(const QDateTime& today, int days) {
    // Counts calendar days, not 24-hour steps, so a clock change in between cannot push the result
    // into a neighbouring day. startOfDay also copes with zones where midnight is skipped.
    const QDate moved = today.date().addDays(days);
    return moved.isValid() ? moved.startOfDay() : today;
}

} // namespace

std::function<QDateTime()>& DatePicker::clock() {
    // One clock for the picker and the tasks it dates, so "Сегодня" is the same day in both.
    return Cal::clock();
}

QDateTime DatePicker::today() const {
    return Cal::startOfDay(clock()());
}

QString DatePicker::title(const QDateTime& anchor) {
    return DateName::format(anchor, QStringLiteral("LLLL yyyy")).toUpper();
}

QList<DatePicker::Cell> DatePicker::cells(const QDateTime& anchor, const QDateTime& initial) {
    const QDate shown = anchor.toLocalTime().date();
    // Read once, so the whole grid is judged against one moment even if midnight passes during the
    // loop.
    const QDateTime now = clock()();
    QList<Cell> result;
    for (const QDateTime& date : MonthPage{anchor}.cells()) {
        const QDate day = date.date();
        Cell cell{date, day.day(), day.year() == shown.year() && day.month() == shown.month(), sameDay(date, now),
                  sameDay(date, initial)};
        // The order decides ties. On a March page with 1 April as today, that trailing cell is
        // outside although its today flag is set; once chosen, it becomes selected.
        cell.tone = cell.selected ? Tone::selected : !cell.inMonth ? Tone::outside : cell.today ? Tone::today : Tone::plain;
        result.append(cell);
    }
    return result;
}

QDateTime DatePicker::turn(const QDateTime& anchor, int step) {
    const QDateTime local = anchor.toLocalTime();
    // QDate::addMonths keeps the day where the month has it and clamps it to the last day otherwise.
    const QDate moved = local.date().addMonths(step < 1 ? -1 : 1);
    // 31 March 2026 turned back gives 28 February, and turning forward again gives 28 March, so
    // the clamped day is not recovered. Where the calendar has no such date the page stays put.
    if (!moved.isValid()) return anchor;
    return QDateTime(moved, local.time());
}

QList<DatePicker::Quick> DatePicker::quickDates() {
    // One reading serves all three entries, so they stay 0, 1 and 7 days from the same start.
    const QDateTime today = Cal::startOfDay(clock()());
    return {{DateName::today, today},
            {DateName::tomorrow, daysFromToday(today, 1)},
            {QStringLiteral("Через неделю"), daysFromToday(today, 7)}};
}

QString DatePicker::toneName(Tone tone) {
    switch (tone) {
    case Tone::selected: return QStringLiteral("selected");
    case Tone::outside: return QStringLiteral("outside");
    case Tone::today: return QStringLiteral("today");
    case Tone::plain: break;
    }
    return QStringLiteral("plain");
}

QStringList DatePicker::weekdayLetters() const {
    return DateName::weekdayLetters();
}

QVariantList DatePicker::grid(const QDateTime& anchor, const QDateTime& initial) const {
    QVariantList out;
    for (const Cell& cell : cells(anchor, initial))
        out.append(QVariantMap{{QStringLiteral("date"), cell.date},
                               {QStringLiteral("day"), cell.day},
                               {QStringLiteral("inMonth"), cell.inMonth},
                               {QStringLiteral("today"), cell.today},
                               {QStringLiteral("selected"), cell.selected},
                               {QStringLiteral("tone"), toneName(cell.tone)}});
    return out;
}

QVariantList DatePicker::quick() const {
    QVariantList out;
    for (const Quick& quick : quickDates())
        out.append(QVariantMap{{QStringLiteral("title"), quick.title}, {QStringLiteral("date"), quick.date}});
    return out;
}

} // namespace sorvel::proto
