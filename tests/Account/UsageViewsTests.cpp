/*
 * Checks how the used shares of a session window and a week window become bar fills, Russian
 * notes, a low-volume hint and an exhausted notice. The fixture's tests write used shares into the
 * process-wide Limits and read the result back through the equally shared UsageViews, so shares go
 * in as used and come out as left. Because that state outlives a test, the fixture pins the clock
 * and clears the server's answer before each test and undoes both afterwards. The bar rules take
 * their share as an argument and need none of this.
 */
#include "Account/Limits.h"
#include "Account/UsageViews.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::Limits;
using proto::UsageViews;

TEST(PlanBarRulesTest, StatusFillAndShadeFollowTheShareLeft) {
    const QString note = QStringLiteral("вернётся сегодня в 18:00");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double left;
        QString status;
        double fill;
        bool low;
    } cases[] = {
        {0, QStringLiteral("объём кончился"), 0, true},
        {-0.3, QStringLiteral("объём кончился"), 0, true},
        {0.2, note, 0.2, true},
        {0.21, note, 0.21, false},
        {0.5, note, 0.5, false},
        {0.995, QStringLiteral("полный объём"), 0.995, false},
        {1, QStringLiteral("полный объём"), 1, false},
        {1.7, QStringLiteral("полный объём"), 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsageViews::barStatus(c.left, note), c.status) << c.left;
        EXPECT_DOUBLE_EQ(UsageViews::barFill(c.left), c.fill) << c.left;
        EXPECT_EQ(UsageViews::barLow(c.left), c.low) << c.left;
    }
    EXPECT_EQ(UsageViews::barFill(nan), 0) << "a broken share draws no fill";
}

// Both singletons are shared with whatever else runs in the process, so a test here must set every
// window it depends on.
class UsageViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Limits::shared().setNow([this] { return now; });
        Limits::shared().setServer(std::nullopt);
    }
    void TearDown() override {
        Limits::shared().setServer(std::nullopt);
        // The clock set in SetUp captures this fixture, so it has to be replaced before the
        // fixture is destroyed.
        Limits::shared().setNow({});
    }
    // Takes used shares: windows(0.85, 0) leaves 0.15 of the session and the whole week. The
    // session returns at 13:00 today, the week three days and an hour from now, so only the
    // session's text can say "сегодня".
    void windows(double sessionUsed, double weekUsed) {
        Limits::shared().setServer(
            Limits::ServerWindows{sessionUsed, now.addSecs(3600), weekUsed, now.addDays(3).addSecs(3600)});
    }

    // Noon of today on this computer's clock, so the reset texts read the same in any zone.
    const QDateTime now{QDate::currentDate(), QTime(12, 0)};
    const UsageViews& views = UsageViews::shared();
};

// The range is closed at 0.8 used and ends before 0.93: with 0.1 left one summary still fits, with
// 0.07 it no longer does.
TEST_F(UsageViewsTest, TheHintShowsOnlyBetweenOneSummaryAndAFifthLeft) {
    const struct {
        std::optional<double> used;
        bool shown;
    } cases[] = {
        {std::nullopt, false}, {0.0, false},  {0.79, false}, {0.8, true},
        {0.9, true},           {0.93, false}, {1.0, false},
    };
    for (const auto& c : cases) {
        if (c.used)
            windows(*c.used, 0);
        else
            Limits::shared().setServer(std::nullopt);
        // In the failure message -1 marks the row without a server answer.
        EXPECT_EQ(!views.hint().isEmpty(), c.shown) << (c.used ? *c.used : -1);
    }
    windows(0.85, 0);
    EXPECT_EQ(views.hint(),
              QStringLiteral("Объёма нейросети осталось немного: хватит примерно на 1 разбор. Вернётся "
                             "сегодня в 13:00"));
    // The session's return, even when the week is the lower window.
    windows(0, 0.85);
    EXPECT_TRUE(views.hint().endsWith(QStringLiteral("Вернётся сегодня в 13:00")));
}

// When both windows are empty the session is named; with no answer at all the title falls back to
// the week.
TEST_F(UsageViewsTest, TheExhaustedNoticeNamesTheSessionOnlyWhenItsWindowIsTheEmptyOne) {
    const struct {
        std::optional<std::pair<double, double>> used;
        bool session;
    } cases[] = {
        {std::nullopt, false},
        {std::pair{1.0, 0.5}, true},
        {std::pair{1.0, 1.0}, true},
        {std::pair{0.5, 1.0}, false},
    };
    for (const auto& c : cases) {
        if (c.used)
            windows(c.used->first, c.used->second);
        else
            Limits::shared().setServer(std::nullopt);
        EXPECT_EQ(views.forkSession(), c.session);
        EXPECT_EQ(views.forkTitle(), c.session ? QStringLiteral("Объём на эту сессию кончился")
                                               : QStringLiteral("Недельный объём кончился"));
    }
    windows(1, 0.5);
    EXPECT_TRUE(
        views.forkText().startsWith(QStringLiteral("Нейросеть снова возьмётся за работу сегодня в 13:00.")));
    windows(0.5, 1);
    EXPECT_TRUE(views.forkText().startsWith(QStringLiteral("Нейросеть снова возьмётся за работу в ")));
    // The week returns three days on, so its text must name a day and not today.
    EXPECT_FALSE(views.forkText().contains(QStringLiteral("сегодня")));
}

TEST_F(UsageViewsTest, TheBarsFollowTheWindowsAndTheEstimateNeedsOneSummary) {
    EXPECT_FALSE(views.known());
    EXPECT_EQ(views.sessionLeft(), 1) << "before the first answer both bars are full";
    EXPECT_EQ(views.weekLeft(), 1);
    windows(1, 0.5);
    EXPECT_TRUE(views.known());
    // Exact comparison works because 1, 0.5 and their differences have exact binary values.
    EXPECT_EQ(views.sessionLeft(), 0);
    EXPECT_EQ(views.weekLeft(), 0.5);
    EXPECT_EQ(views.sessionNote(), QStringLiteral("вернётся сегодня в 13:00"));
    EXPECT_TRUE(views.weekNote().startsWith(QStringLiteral("вернётся в ")));
    // An empty session leaves no room for a summary, so the estimate is blank even though half the
    // week remains.
    EXPECT_TRUE(views.estimate().isEmpty());
    windows(0.5, 0.5);
    EXPECT_EQ(views.estimate(),
              QStringLiteral("По нашим замерам хватит примерно на 6 разборов. Это прикидка: "
                             "длинная встреча съедает больше короткой."));
}

} // namespace
} // namespace sorvel::test
