/*
 * Checks the calendar arithmetic and the Russian date names: starts of months and weeks, the grid
 * of a month page, names relative to today, formatting patterns, and the wrapper that hands the
 * same pages to QML. Weeks start on Monday throughout, and results that stand for a day or a month
 * are at midnight whatever time went in. Functions that depend on today take the current moment as
 * an argument, so the tests give the same answers on any day.
 */
#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Design/DemoDate.h"
#include "SorvelProto/Design/MonthPage.h"
#include "SorvelProto/Design/ProtoDates.h"

#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

// The default time is 15:30 rather than midnight, so a function that forgets to drop the time of
// day fails the comparison.
QDateTime at(int y, int m, int d, int h = 15, int min = 30) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

TEST(Cal, MonthAndWeekStarts) {
    EXPECT_EQ(Cal::monthStart(at(2026, 12, 14)), at(2026, 12, 1, 0, 0));
    EXPECT_EQ(Cal::weekStart(at(2026, 12, 16)), at(2026, 12, 14, 0, 0)); // Wednesday → Monday
    EXPECT_EQ(Cal::weekStart(at(2026, 12, 20)), at(2026, 12, 14, 0, 0)); // Sunday ends the week
    EXPECT_EQ(Cal::weekStart(at(2026, 12, 14, 0, 0)), at(2026, 12, 14, 0, 0));
}

// The blanks are the cells before the 1st, whatever day of the month is passed: 31 March 2026
// still gives 6, because 1 March is a Sunday.
TEST(Cal, LeadingBlanksCountFromMonday) {
    struct Case {
        QDateTime date;
        int blanks;
    };
    const Case cases[] = {
        {at(2026, 6, 17), 0}, // June 2026 starts on a Monday
        {at(2026, 3, 31), 6}, // March 2026 on a Sunday
        {at(2026, 12, 1), 1}, // a Tuesday
        {at(2027, 2, 28), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cal::leadingBlanks(c.date), c.blanks) << c.date.toString(Qt::ISODate).toStdString();
}

// The grid has 6 × 7 = 42 cells for every month, filled from the neighbouring months. March 2026
// has 6 leading blanks, so its first cell is 1 March less 6 days, 23 February.
TEST(MonthPage, CellsAreSixMondayFirstWeeks) {
    struct Case {
        QDateTime anchor;
        QDate firstCell;
    };
    const Case cases[] = {
        {at(2026, 6, 20), QDate(2026, 6, 1)},
        {at(2026, 3, 2), QDate(2026, 2, 23)},
        {at(2027, 2, 10), QDate(2027, 2, 1)}, // 28 days from a Monday: the last 14 cells are March
    };
    for (const Case& c : cases) {
        const QList<QDateTime> cells = MonthPage{c.anchor}.cells();
        // Stops here on a wrong size, since the loop below indexes up to 41.
        ASSERT_EQ(cells.size(), 42);
        EXPECT_EQ(cells.first().date(), c.firstCell);
        EXPECT_EQ(cells.first().date().dayOfWeek(), 1);
        EXPECT_EQ(cells.first().time(), QTime(0, 0));
        for (int i = 1; i < 42; ++i)
            EXPECT_EQ(cells[i - 1].date().addDays(1), cells[i].date());
    }
    const QList<QDateTime> february = MonthPage{at(2027, 2, 10)}.cells();
    EXPECT_EQ(february[28].date(), QDate(2027, 3, 1));
}

TEST(MonthPage, DaysOfTheMonth) {
    EXPECT_EQ(MonthPage{at(2024, 2, 29)}.days().size(), 29);
    EXPECT_EQ(MonthPage{at(2026, 2, 3)}.days().size(), 28);
    const QList<QDateTime> days = MonthPage{at(2026, 12, 31)}.days();
    ASSERT_EQ(days.size(), 31);
    EXPECT_EQ(days.first(), at(2026, 12, 1, 0, 0));
    EXPECT_EQ(days.last(), at(2026, 12, 31, 0, 0));
}

// Month numbers count from January of the page's own year and are not limited to 1 … 12. From
// 2026, 0 is December 2025, -11 is January 2025 and -12 is December 2024. The new anchor is the
// 1st at midnight, so the old day, here the 23rd, is lost.
TEST(MonthPage, MonthNumbersCarryIntoNeighbouringYears) {
    const MonthPage page{at(2026, 8, 23)};
    EXPECT_EQ(page.month(3).anchor, at(2026, 3, 1, 0, 0));
    EXPECT_EQ(page.month(13).anchor, at(2027, 1, 1, 0, 0));
    EXPECT_EQ(page.month(0).anchor, at(2025, 12, 1, 0, 0));
    EXPECT_EQ(page.month(-12).anchor, at(2024, 12, 1, 0, 0));
}

// Calendar days decide, not elapsed hours: 23:00 on the 15th is only 11 hours before now and is
// already yesterday. Other dates get day and month without a year, even in the next year.
TEST(DateName, HumanNamesAroundToday) {
    const QDateTime now = at(2026, 12, 16, 10, 0);
    struct Case {
        QDateTime date;
        QString name;
    };
    const Case cases[] = {
        {at(2026, 12, 16, 0, 0), "Сегодня"}, {at(2026, 12, 16, 23, 59), "Сегодня"},
        {at(2026, 12, 17, 0, 0), "Завтра"},  {at(2026, 12, 15, 23, 0), "Вчера"},
        {at(2026, 12, 18), "18 Декабря"},    {at(2027, 1, 1), "1 Января"},
        {at(2026, 3, 8), "8 Марта"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateName::human(c.date, now), c.name);
}

// Letters repeat (П, С and В each stand for two days), so only the position identifies a weekday.
TEST(DateName, WeekdayLettersStartOnMonday) {
    EXPECT_EQ(DateName::weekdayLetters(), (QStringList{"П", "В", "С", "Ч", "П", "С", "В"}));
}

// MMMM gives the genitive that follows a day number, LLLL the standalone form, even when a day
// precedes it as in the last case. Text in single quotes is copied without the quotes.
TEST(DateName, PatternsUseGenitiveAndStandaloneForms) {
    const QDateTime date = at(2026, 12, 14);
    struct Case {
        QString pattern, text;
    };
    const Case cases[] = {
        {"d MMMM", "14 декабря"},
        {"LLLL", "декабрь"},
        {"LLLL yyyy", "декабрь 2026"},
        {"LLL", "дек."},
        {"EEEEEE", "пн"},
        {"dd.MM.yyyy", "14.12.2026"},
        {"d 'в' LLLL", "14 в декабрь"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateName::format(date, c.pattern), c.text) << c.pattern.toStdString();
    EXPECT_EQ(DateName::format(at(2026, 5, 9), "d MMMM"), "9 мая");
    EXPECT_EQ(DateName::format(at(2026, 5, 9), "LLLL"), "май");
}

// Day 21 of the demo data is today, and other numbers count from it: 0 is 21 days before 16
// December, 25 November. The time of day is dropped.
TEST(DemoDate, PlacesDataAroundToday) {
    const QDateTime now = at(2026, 12, 16, 18, 45);
    EXPECT_EQ(demoDate(21, now), at(2026, 12, 16, 0, 0));
    EXPECT_EQ(demoDate(22, now), at(2026, 12, 17, 0, 0));
    EXPECT_EQ(demoDate(0, now), at(2026, 11, 25, 0, 0));
}

// The cells arrive as variants holding QDateTime, and a month comes back as its first moment
// rather than as a page.
TEST(ProtoDates, GivesQmlTheSamePages) {
    const ProtoDates dates;
    const QVariantList cells = dates.cells(at(2026, 3, 2));
    ASSERT_EQ(cells.size(), 42);
    EXPECT_EQ(cells.first().toDateTime().date(), QDate(2026, 2, 23));
    EXPECT_EQ(dates.days(at(2024, 2, 1)).size(), 29);
    EXPECT_EQ(dates.month(at(2026, 8, 1), 13), at(2027, 1, 1, 0, 0));
    EXPECT_EQ(dates.weekdayLetters().size(), 7);
}

} // namespace
} // namespace sorvel::proto
