// The date picker's calendar work with today fixed: month grids, titles, the month turn and the
// quick dates, across a year's end.
#include "SorvelProto/Summary/DatePicker.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::DatePicker;

// Local midnight, the form in which the picker's cells and quick dates are compared. On a day
// whose midnight a clock change skips, startOfDay gives the first valid time.
QDateTime day(int y, int m, int d) {
    return QDate(y, m, d).startOfDay();
}

// The picker asks a replaceable clock for the time. A test fixes it through today(), and the
// destructor puts the real one back even after a failed assertion, because the clock outlives the
// fixture.
class DatePickerTest : public ::testing::Test {
protected:
    void today(const QDateTime& now) {
        // The time is captured by value, so the clock stays valid after the argument is gone.
        DatePicker::clock() = [now] { return now; };
    }
    ~DatePickerTest() override {
        DatePicker::clock() = [] { return QDateTime::currentDateTime(); };
    }
};

TEST_F(DatePickerTest, SixMondayFirstWeeksAroundTheMonthWithEachDaysLook) {
    today(QDateTime(QDate(2026, 3, 10), QTime(15, 30)));
    struct Case {
        QDateTime anchor;
        QDateTime first;
        QDateTime last;
        int inMonth;
        QString title;
    };
    const Case cases[] = {
        // The 1st is a Monday: nothing of January, two weeks of March.
        {day(2027, 2, 14), day(2027, 2, 1), day(2027, 3, 14), 28, QStringLiteral("ФЕВРАЛЬ 2027")},
        // The 1st is a Sunday: six days of February first, five of April last.
        {day(2026, 3, 31), day(2026, 2, 23), day(2026, 4, 5), 31, QStringLiteral("МАРТ 2026")},
        {day(2026, 12, 31), day(2026, 11, 30), day(2027, 1, 10), 31, QStringLiteral("ДЕКАБРЬ 2026")},
    };
    for (const Case& c : cases) {
        // The same day serves as the month to show and as the set date, as these cases look only
        // at dates, month membership and titles.
        const auto cells = DatePicker::cells(c.anchor, c.anchor);
        // Fatal on purpose, since first() and last() below need a filled list. For March 2026 the
        // 42 are 6 + 31 + 5.
        ASSERT_EQ(cells.size(), 42);
        EXPECT_EQ(cells.first().date, c.first) << c.title.toStdString();
        EXPECT_EQ(cells.last().date, c.last) << c.title.toStdString();
        EXPECT_EQ(std::count_if(cells.cbegin(), cells.cend(), [](const auto& cell) { return cell.inMonth; }), c.inMonth);
        EXPECT_EQ(DatePicker::title(c.anchor), c.title);
    }

    // Shown March, set on 2 April (a cell of the next month), today the 10th.
    const auto march = DatePicker::cells(day(2026, 3, 1), QDateTime(QDate(2026, 4, 2), QTime(9, 0)));
    // The result of the search is dereferenced directly, so only dates inside the shown grid may
    // be asked for: 23 February to 5 April 2026.
    const auto at = [&](const QDateTime& date) {
        return *std::find_if(march.cbegin(), march.cend(), [&](const auto& cell) { return cell.date == date; });
    };
    // The set date carries the time 09:00 and the cell stands at midnight, so the match goes by
    // day. Being selected also outranks lying outside the month.
    EXPECT_EQ(at(day(2026, 4, 2)).tone, DatePicker::Tone::selected) << "the set day, outside the month";
    EXPECT_FALSE(at(day(2026, 4, 2)).inMonth);
    EXPECT_EQ(at(day(2026, 4, 3)).tone, DatePicker::Tone::outside);
    EXPECT_EQ(at(day(2026, 3, 10)).tone, DatePicker::Tone::today);
    EXPECT_TRUE(at(day(2026, 3, 10)).today);
    EXPECT_EQ(at(day(2026, 3, 11)).tone, DatePicker::Tone::plain);
    const auto onToday = DatePicker::cells(day(2026, 3, 1), day(2026, 3, 10));
    // Index 15 follows from the grid: February fills 0 to 5, 1 March is at 6, so 10 March is at
    // 15.
    EXPECT_EQ(onToday[15].date, day(2026, 3, 10));
    EXPECT_EQ(onToday[15].tone, DatePicker::Tone::selected) << "the set day wins over today";
    EXPECT_TRUE(onToday[15].today);
}

TEST_F(DatePickerTest, EveryTurnMovesExactlyOneMonthKeepingTheDayWhereItCan) {
    struct Case {
        QDateTime anchor;
        int step;
        QDateTime turned;
    };
    // A day that is too large is cut to the month's last, and the cut is not remembered: 31
    // January gives 28 February, which then gives 28 March. Only the direction of the step counts,
    // so 7 moves one month forward, and 0 moves one back.
    const Case cases[] = {
        {day(2026, 1, 31), 1, day(2026, 2, 28)}, {day(2026, 2, 28), 1, day(2026, 3, 28)},
        {day(2026, 3, 31), -1, day(2026, 2, 28)}, {day(2024, 3, 31), 0, day(2024, 2, 29)},
        {day(2026, 12, 15), 1, day(2027, 1, 15)}, {day(2027, 1, 15), -1, day(2026, 12, 15)},
        {day(2026, 5, 5), 7, day(2026, 6, 5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DatePicker::turn(c.anchor, c.step), c.turned) << c.anchor.toString().toStdString();
}

TEST_F(DatePickerTest, QuickDatesCountFromTheStartOfTodayAcrossTheYearsEnd) {
    struct Case {
        QDateTime now;
        QDateTime today;
        QDateTime tomorrow;
        QDateTime week;
    };
    // The first case is one minute before the new year and still counts from the start of 31
    // December, so a week later is 7 January. The last one crosses 29 February of a leap year.
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59)), day(2026, 12, 31), day(2027, 1, 1), day(2027, 1, 7)},
        {QDateTime(QDate(2026, 12, 28), QTime(0, 0)), day(2026, 12, 28), day(2026, 12, 29), day(2027, 1, 4)},
        {QDateTime(QDate(2028, 2, 28), QTime(8, 0)), day(2028, 2, 28), day(2028, 2, 29), day(2028, 3, 6)},
    };
    for (const Case& c : cases) {
        today(c.now);
        const auto quick = DatePicker::quickDates();
        // Fatal, so the indexing below cannot run past a shorter list.
        ASSERT_EQ(quick.size(), 3);
        EXPECT_EQ(quick[0].title, QStringLiteral("Сегодня"));
        EXPECT_EQ(quick[1].title, QStringLiteral("Завтра"));
        EXPECT_EQ(quick[2].title, QStringLiteral("Через неделю"));
        EXPECT_EQ(quick[0].date, c.today);
        EXPECT_EQ(quick[1].date, c.tomorrow);
        EXPECT_EQ(quick[2].date, c.week);
    }
}

} // namespace
} // namespace sorvel::test
