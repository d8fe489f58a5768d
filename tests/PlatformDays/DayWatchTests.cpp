// The day watch says a new day may have begun a little after local midnight and on waking from
// sleep, on a clock the test sets and a private system bus with a stand-in for logind.
#include "Platform/Days/DayWatch.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/ScopedEnvironment.h"

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimeZone>
#include <ctime>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using platform::DayWatch;

class DayWatchTest : public ::testing::Test {
protected:
    DayWatchTest() {
        zone.set("TZ", "Europe/Berlin");
        ::tzset();
    }
    ~DayWatchTest() override {
        zone.restore();
        ::tzset();
    }
    ScopedEnvironment zone;
};

TEST_F(DayWatchTest, TheTimeToMidnightIsTheRestOfTheLocalDay) {
    const struct {
        const char* what;
        QDateTime now;
        qint64 msecs;
    } cases[] = {
        {"noon", QDateTime(QDate(2026, 3, 11), QTime(12, 0)), 12LL * 3600 * 1000},
        {"half a second before", QDateTime(QDate(2026, 3, 11), QTime(23, 59, 59, 500)), 500},
        {"at midnight", QDateTime(QDate(2026, 3, 11), QTime(0, 0)), 24LL * 3600 * 1000},
        // The clocks go forward on 29 March: that day has 23 hours.
        {"a short day", QDateTime(QDate(2026, 3, 29), QTime(0, 0)), 23LL * 3600 * 1000},
        {"a long day", QDateTime(QDate(2026, 10, 25), QTime(0, 0)), 25LL * 3600 * 1000},
        {"given in UTC", QDateTime(QDate(2026, 3, 11), QTime(22, 0), QTimeZone::utc()), 3600LL * 1000},
    };
    for (const auto& c : cases) EXPECT_EQ(DayWatch::msecsToMidnight(c.now), c.msecs) << c.what;
}

TEST_F(DayWatchTest, MidnightIsToldOnceALittleAfterItAndTheNextOneIsADayAway) {
    QDateTime now(QDate(2026, 3, 11), QTime(23, 59, 59, 600));
    QElapsedTimer elapsed;
    elapsed.start();
    DayWatch watch(QDBusConnection(QStringLiteral("none")), [&] { return now.addMSecs(elapsed.elapsed()); });
    EXPECT_FALSE(watch.watchesSleep());
    QSignalSpy told(&watch, &DayWatch::dayChanged);
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(told.count(), 0);
    EXPECT_TRUE(waitUntil([&] { return told.count() == 1; }, std::chrono::seconds(5)));
    spin(std::chrono::milliseconds(800));
    EXPECT_EQ(told.count(), 1);
}

// Stands in for logind: emits the manager's signals on the private system bus.
void sendPrepareForSleep(const QDBusConnection& bus, bool sleeping) {
    QDBusMessage message = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    message << sleeping;
    bus.send(message);
}

TEST_F(DayWatchTest, WakingFromSleepIsToldAndFallingAsleepIsNot) {
    DBusBusFixture buses(DBusBusFixture::Buses::sessionAndSystem);
    const QDBusConnection login = buses.connect(buses.systemAddress(), QStringLiteral("logind"));
    DayWatch watch(buses.system(), [] { return QDateTime(QDate(2026, 3, 11), QTime(12, 0)); });
    ASSERT_TRUE(watch.watchesSleep());
    QSignalSpy told(&watch, &DayWatch::dayChanged);

    sendPrepareForSleep(login, true);
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(told.count(), 0);
    sendPrepareForSleep(login, false);
    EXPECT_TRUE(waitUntil([&] { return told.count() == 1; }));
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(told.count(), 1);
}

} // namespace
} // namespace sorvel::test
