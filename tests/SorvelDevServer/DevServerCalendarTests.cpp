// The Yandex calendar source over the real development server's CalDAV account: connecting with
// its login and password, the daily meeting of a working day, a task event put and deleted.
#include "../SorvelProtoCalendars/MemoryKeychain.h"
#include "DevServerTest.h"
#include "SorvelProto/Tasks/YandexCalendar.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::YandexCalendar;

class DevServerCalendarTest : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        zone.set("TZ", "Europe/Moscow");
        ::tzset();
        const auto defaults = UserDefaults::standard();
        defaults->setValue(YandexCalendar::serverKey,
                           QStringLiteral("http://127.0.0.1:%1").arg(server.baseURL().port()));
        UserDefaults::sync(*defaults);
    }
    void TearDown() override {
        zone.restore();
        ::tzset();
    }
    ScopedEnvironment zone;
};

TEST_F(DevServerCalendarTest, TheDevelopmentAccountConnectsAndTakesTaskEvents) {
    YandexCalendar yandex({std::make_shared<MemoryKeychain>(), {}, {}});
    yandex.setLogin(QStringLiteral("dev@yandex.ru"));
    yandex.connect(QStringLiteral("wrong"));
    ASSERT_TRUE(waitUntil([&] { return !yandex.connecting(); }));
    EXPECT_EQ(yandex.failure(), QStringLiteral("Яндекс не принял вход"));

    yandex.connect(QStringLiteral("dev-app-password"));
    ASSERT_TRUE(waitUntil([&] { return !yandex.connecting(); }));
    ASSERT_TRUE(yandex.connected()) << yandex.failureText().toStdString();
    ASSERT_EQ(yandex.calendars().size(), 2);

    // Monday 2026-12-07: the working-day meeting at 11:00.
    const QList<proto::SystemEvent> monday = runTask(yandex.events(QDate(2026, 12, 7).startOfDay()));
    ASSERT_EQ(monday.size(), 1);
    EXPECT_EQ(monday[0].time, QStringLiteral("11:00"));
    EXPECT_EQ(monday[0].call, QStringLiteral("Телемост"));
    EXPECT_TRUE(runTask(yandex.events(QDate(2026, 12, 6).startOfDay())).isEmpty());

    const QString path = yandex.writeTarget()->id + QStringLiteral("sorvel-task-1001-5.ics");
    runTask(yandex.putEvent(path,
                            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:sorvel-task-1001-5\r\n"
                            "DTSTART:20261206T070000Z\r\nDTEND:20261206T073000Z\r\nSUMMARY:Задача\r\n"
                            "END:VEVENT\r\nEND:VCALENDAR\r\n"));
    const QList<proto::SystemEvent> sunday = runTask(yandex.events(QDate(2026, 12, 6).startOfDay()));
    ASSERT_EQ(sunday.size(), 1);
    EXPECT_EQ(sunday[0].title, QStringLiteral("Задача"));
    runTask(yandex.removeEvent(path));
    runTask(yandex.removeEvent(path));
    EXPECT_TRUE(runTask(yandex.events(QDate(2026, 12, 6).startOfDay())).isEmpty());
}

} // namespace
} // namespace sorvel::test
