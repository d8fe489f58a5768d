// The Yandex calendar source over the real development server's CalDAV account: connecting with
// its login and password, the daily meeting of a working day, a task event put and deleted.
#include "../SorvelProtoCalendars/MemoryKeychain.h"
#include "DevServerTest.h"
#include "SorvelProto/Tasks/GoogleCalendar.h"
#include "SorvelProto/Tasks/YandexCalendar.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"

#include <QTcpSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::YandexCalendar;

// Runs the calendar clients in Moscow time, with the Yandex client's server setting pointing at
// the development server.
class DevServerCalendarTest : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        // Day bounds and shown times depend on the local zone. The C library keeps the zone it has
        // read, so tzset() must follow the change of TZ.
        zone.set("TZ", "Europe/Moscow");
        ::tzset();
        const auto defaults = UserDefaults::standard();
        defaults->setValue(YandexCalendar::serverKey,
                           QStringLiteral("http://127.0.0.1:%1").arg(server.baseURL().port()));
        // Written out before a test builds its client, so the address is there whichever settings
        // object reads it.
        UserDefaults::sync(*defaults);
    }
    void TearDown() override {
        // Without a second tzset() the tests that follow in this process would still run in Moscow
        // time.
        zone.restore();
        ::tzset();
    }
    ScopedEnvironment zone;
};

TEST_F(DevServerCalendarTest, TheDevelopmentAccountConnectsAndTakesTaskEvents) {
    YandexCalendar yandex({std::make_shared<MemoryKeychain>(), {}, {}});
    yandex.setLogin(QStringLiteral("dev@yandex.ru"));
    // connect() returns before the server answers; connecting() falls on success and on refusal
    // alike, so the outcome is read after the wait.
    yandex.connect(QStringLiteral("wrong"));
    ASSERT_TRUE(waitUntil([&] { return !yandex.connecting(); }));
    EXPECT_EQ(yandex.failure(), QStringLiteral("Яндекс не принял вход"));

    // The same object tries again, so a refused password must not block the next attempt.
    yandex.connect(QStringLiteral("dev-app-password"));
    ASSERT_TRUE(waitUntil([&] { return !yandex.connecting(); }));
    ASSERT_TRUE(yandex.connected()) << yandex.failureText().toStdString();
    ASSERT_EQ(yandex.calendars().size(), 2);

    // Monday 2026-12-07: the working-day meeting at 11:00.
    const QList<proto::SystemEvent> monday = runTask(yandex.events(QDate(2026, 12, 7).startOfDay()));
    ASSERT_EQ(monday.size(), 1);
    EXPECT_EQ(monday[0].time, QStringLiteral("11:00"));
    EXPECT_EQ(monday[0].call, QStringLiteral("Телемост"));
    // 2026-12-06 is a Sunday with no meeting. This empty day is the baseline: the event found
    // later can be no other than the one put.
    EXPECT_TRUE(runTask(yandex.events(QDate(2026, 12, 6).startOfDay())).isEmpty());

    // The file name is appended to the calendar's id with no separator, so the id has to serve as
    // a path prefix.
    const QString path = yandex.writeTarget()->id + QStringLiteral("sorvel-task-1001-5.ics");
    // iCalendar lines end in CRLF. The start, 07:00 UTC, is 10:00 in Moscow, well inside the day
    // asked for below.
    runTask(yandex.putEvent(path,
                            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:sorvel-task-1001-5\r\n"
                            "DTSTART:20261206T070000Z\r\nDTEND:20261206T073000Z\r\nSUMMARY:Задача\r\n"
                            "END:VEVENT\r\nEND:VCALENDAR\r\n"));
    const QList<proto::SystemEvent> sunday = runTask(yandex.events(QDate(2026, 12, 6).startOfDay()));
    ASSERT_EQ(sunday.size(), 1);
    EXPECT_EQ(sunday[0].title, QStringLiteral("Задача"));
    runTask(yandex.removeEvent(path));
    // The second delete finds nothing at the path and must still finish without an error, so a
    // repeated removal counts as done.
    runTask(yandex.removeEvent(path));
    EXPECT_TRUE(runTask(yandex.events(QDate(2026, 12, 6).startOfDay())).isEmpty());
}

// The browser: asks the server's sign-in page, then follows its redirect to the listener.
void browse(const QUrl& address) {
    QTcpSocket page;
    page.connectToHost(QStringLiteral("127.0.0.1"), quint16(address.port()));
    // A failed ASSERT leaves this function, not the test; the test then stops at its own check of
    // connected().
    ASSERT_TRUE(page.waitForConnected(5000));
    page.write("GET " + address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
               " HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray answer;
    // Reads up to the blank line that ends the headers. Five seconds without data end the loop
    // too, and the check of the location then prints what came.
    while (!answer.contains("\r\n\r\n") && page.waitForReadyRead(5000))
        answer += page.readAll();
    QByteArray location;
    // The name is compared in lower case, but the value is cut from the original line, since its
    // case matters. mid(9) skips "location:" and trimmed() takes off the space and the carriage
    // return.
    for (const QByteArray& line : answer.split('\n'))
        if (line.toLower().startsWith("location:")) location = line.mid(9).trimmed();
    ASSERT_FALSE(location.isEmpty()) << answer.toStdString();
    const QUrl back = QUrl::fromEncoded(location);
    auto* socket = new QTcpSocket();
    socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(back.port()));
    // This request goes out from the event loop, not by blocking waits: browse() returns first, so
    // a listener on this thread gets its turn. The lambda copies the address because the local one
    // is gone by then.
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, back] {
        socket->write("GET " + back.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                      " HTTP/1.1\r\n\r\n");
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

TEST_F(DevServerCalendarTest, TheDevelopmentGoogleSignsInAndGivesADaysMeeting) {
    const auto defaults = UserDefaults::standard();
    const QString google = QStringLiteral("http://127.0.0.1:%1/google").arg(server.baseURL().port());
    for (const QString& key :
         {proto::GoogleCalendar::authKey, proto::GoogleCalendar::tokenKey, proto::GoogleCalendar::apiKey})
        defaults->setValue(key, google);
    defaults->setValue(QStringLiteral("sorvel.proto.google.client"), QStringLiteral("sorvel-dev-client"));
    UserDefaults::sync(*defaults);
    auto keychain = std::make_shared<MemoryKeychain>();
    // browse() takes the place of a system browser, so the sign-in runs with nobody at the screen.
    proto::GoogleCalendar calendar(
        {keychain, {[](const QUrl& url) { browse(url); }, std::chrono::seconds(20)}, {}, {}});
    calendar.connect();
    ASSERT_TRUE(waitUntil([&] { return !calendar.connecting(); }));
    ASSERT_TRUE(calendar.connected()) << calendar.failureText().toStdString();
    EXPECT_EQ(calendar.email(), QStringLiteral("dev@gmail.com"));
    // The token is looked up in the keychain handed to the calendar, which shows that the sign-in
    // stored it and did not just hold it in memory.
    EXPECT_EQ(keychain->loadRefreshToken(), QStringLiteral("dev-refresh"));
    const QList<proto::SystemEvent> day = runTask(calendar.events(QDate(2026, 12, 8).startOfDay()));
    ASSERT_EQ(day.size(), 1);
    EXPECT_EQ(day[0].time, QStringLiteral("16:00"));
    EXPECT_EQ(day[0].call, QStringLiteral("Google Meet"));
}

} // namespace
} // namespace sorvel::test
