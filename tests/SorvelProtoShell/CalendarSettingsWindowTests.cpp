// The calendars' page of the settings in the real window: the computer's calendars as the folder
// stands (none, unreadable, granted), the picker's chips, the write switches' reasons and the
// failure row that the user acknowledges; and the day panel over calendars built to hold it.

#include "../SorvelProtoCalendars/MemoryKeychain.h"
#include "Library/Library.h"
#include "Platform/Calendars/SystemCalendars.h"
#include "Settings/SettingsState.h"
#include "RootState/AppState.h"
#include "Shell/ProtoApp.h"
#include "ShellFixture.h"
#include "SorvelStorage/UserDefaults.h"
#include "Tasks/CalendarWriter.h"
#include "Tasks/CalendarsState.h"
#include "Tasks/YandexCalendar.h"
#include "WindowFixture.h"
#include "support/CalendarShapes.h"
#include "support/LoopbackHttpServer.h"
#include "support/Watchdog.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using platform::SystemCalendars;

namespace {

// Works the calendars' page in a real window by clicks and key presses and reads the result from
// items found by name. A folder in the test's home serves as the computer's calendars and a
// loopback server answers for Yandex. The states behind the page are shared objects, so tests also
// set them up directly and check them after a click. The page takes up a change on disk when it is
// opened again, so a test that edits the folder goes to another section and back.
class CalendarSettingsWindowTest : public test::WindowWorld {
protected:
    CalendarSettingsWindowTest() {
        // Without this condition no window is opened, so each test checks it again and ends at
        // once before touching one.
        if (!here) return;
        Library::shared().hideIntroduction();
        // The hooks are filled before the window opens, so they are in place when its items are
        // built.
        ProtoApp::fillHooks();
        openWindow();
        window->resize(1400, 1100);
    }
    QString text(const QString& name) const {
        QQuickItem* found = item(name);
        // A missing item gives a text that no row shows, so a comparison fails with a readable
        // value instead of following a null pointer.
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }
    void openPage() {
        click(QStringLiteral("nav.settings"));
        // The section is set on the state rather than clicked. When the page is already open on
        // calendars this changes nothing, so a test that wants a fresh reading sets another
        // section first.
        SettingsState::shared().setSection(QStringLiteral("calendars"));
        settle();
    }
    void type(const char* text) {
        // Sends one key per byte, which suits the ASCII these tests type. The keys go to whatever
        // has the focus, so the field is clicked first.
        for (const char* c = text; *c; ++c)
            QTest::keyClick(window, *c);
        settle();
    }
    // A path and no more: the fixture does not create the folder, so a test begins without one.
    QString root = home.dataHome() + QStringLiteral("/calendars");
};

} // namespace

TEST_F(CalendarSettingsWindowTest, ThePageFollowsTheCalendarsFolderFromNoneToGranted) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    // Something that is no folder where the calendars should be.
    QDir().mkpath(home.dataHome());
    // Opening a file does not make its parent folders, hence the mkpath above. A plain file at
    // this path makes the folder unreadable rather than missing, and the page words the two
    // differently.
    QFile blocker(root);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openPage();
    EXPECT_TRUE(shown(QStringLiteral("settingsPage.calendars.sources")));
    EXPECT_EQ(text(QStringLiteral("calendars.system.second")),
              QStringLiteral("Доступ закрыт: нет прав на папку календарей ") + root + QLatin1Char('.'));
    EXPECT_TRUE(shown(QStringLiteral("calendars.allow")));
    EXPECT_EQ(text(QStringLiteral("calendars.writeSystem.second")),
              QStringLiteral("Сначала разреши доступ к Календарю компьютера"));
    // A switch that cannot be used is disabled, and its second line names what has to be done
    // first.
    EXPECT_FALSE(item(QStringLiteral("calendars.writeSystem.switch"))->isEnabled());
    EXPECT_EQ(text(QStringLiteral("calendars.writeYandex.second")),
              QStringLiteral("Сначала подключи Яндекс выше"));
    EXPECT_FALSE(item(QStringLiteral("calendars.writeYandex.switch"))->isEnabled());

    // With the file gone nothing stands at the path, so the page goes from refused access to
    // access not yet asked for.
    QFile::remove(root);
    SettingsState::shared().setSection(QStringLiteral("data"));
    settle();
    openPage();
    EXPECT_EQ(text(QStringLiteral("calendars.system.second")),
              QStringLiteral(
                  "Календари этого компьютера: iCalendar-файлы в папке календарей. Разрешение спрашивается "
                  "один раз."));

    // The grant shows in four places at once: the button goes, a calendar to write to is named,
    // the list has that one calendar and the write switch wakes up.
    click(QStringLiteral("calendars.allow"));
    EXPECT_FALSE(shown(QStringLiteral("calendars.allow")));
    EXPECT_EQ(text(QStringLiteral("calendars.writesTo")), QStringLiteral("Пишем в «SORVEL»"));
    EXPECT_EQ(text(QStringLiteral("calendars.system.second")),
              QStringLiteral("Читаем календари этого компьютера: SORVEL."));
    EXPECT_TRUE(item(QStringLiteral("calendars.writeSystem.switch"))->isEnabled());

    // A calendar the user has: listed by its title, and its chip mutes it.
    QDir().mkpath(root + QStringLiteral("/work"));
    // A calendar is a subfolder, and its displayname file holds the title. The list shows the
    // title, while the chip and the muted set go by the folder's name, work.
    QFile name(root + QStringLiteral("/work/displayname"));
    ASSERT_TRUE(name.open(QIODevice::WriteOnly));
    name.write("Работа");
    name.close();
    SettingsState::shared().setSection(QStringLiteral("data"));
    settle();
    openPage();
    EXPECT_EQ(text(QStringLiteral("calendars.system.second")),
              QStringLiteral("Читаем календари этого компьютера: SORVEL, Работа."));
    ASSERT_TRUE(shown(QStringLiteral("calendarChip:work")));
    EXPECT_TRUE(item(QStringLiteral("calendarChip:work"))->property("on").toBool());
    // One click has to reach both sides: the shared calendars mute the folder, and the chip turns
    // off.
    click(QStringLiteral("calendarChip:work"));
    EXPECT_TRUE(SystemCalendars::shared().muted().contains(QStringLiteral("work")));
    EXPECT_FALSE(item(QStringLiteral("calendarChip:work"))->property("on").toBool());
}

TEST_F(CalendarSettingsWindowTest, ATaskThatDidNotLeaveShowsUntilAcknowledged) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    openPage();
    CalendarWriter& writer = CalendarWriter::shared();
    // Set on the writer itself, because without access the page's own switch is disabled.
    writer.setToSystem(true);
    // No calendars folder: the computer's calendar refuses.
    writer.place(1001, QStringLiteral("Задача"), QDate(2026, 3, 12).startOfDay(), QStringLiteral("Вручную"));
    // The writer finishes in its own time: wait until it is no longer busy, then let the page
    // catch up before looking for the row.
    ASSERT_TRUE(test::waitUntil([&] { return !writer.busy(); }));
    settle();
    ASSERT_TRUE(shown(QStringLiteral("calendars.failure")));
    EXPECT_EQ(text(QStringLiteral("calendars.failure.second")),
              QStringLiteral("Календарь компьютера не разрешён"));
    // The button clears the writer's stored failure as well as hiding the row, so the row has
    // nothing left to show.
    click(QStringLiteral("calendars.failure.ok"));
    EXPECT_FALSE(shown(QStringLiteral("calendars.failure")));
    EXPECT_EQ(writer.failure(), std::nullopt);
}

TEST_F(CalendarSettingsWindowTest, AYandexAccountConnectsWithItsLoginAndPasswordFromThePage) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    test::LoopbackHttpServer caldav;
    const auto defaults = UserDefaults::standard();
    // Points the Yandex calendar at the loopback server. It is stored before the client is set and
    // the account connected, so the first request already goes there.
    defaults->setValue(YandexCalendar::serverKey, caldav.baseUrl().toString());
    UserDefaults::sync(*defaults);
    // Held by the test as well as by the client, so that what was saved can be read back.
    auto keychain = std::make_shared<test::MemoryKeychain>();
    QList<QUrl> opened;
    // The second member receives the address that would be opened; here it goes into a list, and
    // no browser starts.
    YandexCalendar::shared().setClient({keychain, [&](const QUrl& url) { opened.append(url); }, [] {}});
    // One queued answer in the WebDAV multistatus form, with code 207: a single collection marked
    // as a calendar, whose display name becomes the chip below.
    caldav.enqueue(test::HttpResponse::text(
        "<multistatus "
        "xmlns=\"DAV:\"><response><href>/calendars/anna/main/</href><propstat><prop><resourcetype>"
        "<C:calendar/></resourcetype><displayname>Мои "
        "встречи</displayname></prop></propstat></response></multistatus>",
        207));

    openPage();
    EXPECT_FALSE(shown(QStringLiteral("calendars.yandex.fields")));
    // One click does two things: it opens one address outside and reveals the fields for login and
    // password.
    click(QStringLiteral("calendars.yandex.password"));
    EXPECT_EQ(opened.size(), 1);
    ASSERT_TRUE(shown(QStringLiteral("calendars.yandex.fields")));
    click(QStringLiteral("calendars.yandex.login"));
    type("anna");
    click(QStringLiteral("calendars.yandex.secret"));
    type("app-pass");
    click(QStringLiteral("calendars.yandex.connect"));
    // Connecting waits for the server's answer, so the result is polled for and not read straight
    // after the click.
    ASSERT_TRUE(test::waitUntil([] { return YandexCalendar::shared().connected(); }));
    settle();
    // The password lies in the keychain's refresh token entry; this account has no separate one.
    EXPECT_EQ(keychain->loadRefreshToken(), QStringLiteral("app-pass"));
    // HTTP Basic sends login and password joined by a colon in base64, so this shows that both
    // typed fields reached the request.
    EXPECT_EQ(caldav.requests()[0].header("Authorization"),
              "Basic " + QByteArray("anna:app-pass").toBase64());
    EXPECT_TRUE(shown(QStringLiteral("calendars.yandex")));
    EXPECT_EQ(text(QStringLiteral("calendars.yandex.second")),
              QStringLiteral("Читаем выбранные календари этого аккаунта."));
    // A Yandex chip is named by the calendar's title, unlike the computer's chips, which go by the
    // folder's name.
    EXPECT_TRUE(shown(QStringLiteral("yandexChip:Мои встречи")));
    EXPECT_TRUE(item(QStringLiteral("calendars.writeYandex.switch"))->isEnabled());

    // Disconnecting brings back the row that offers to connect an account.
    click(QStringLiteral("calendars.yandex.disconnect"));
    EXPECT_FALSE(YandexCalendar::shared().connected());
    EXPECT_TRUE(shown(QStringLiteral("calendars.yandexAccount")));
}

TEST_F(CalendarSettingsWindowTest, WithoutAGoogleClientTheSignInIsExplainedAndCannotOpen) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    openPage();
    EXPECT_EQ(text(QStringLiteral("calendars.google.second")),
              QStringLiteral("Ключ приложения ещё не вшит в сборку - вход не откроется."));
    // The button stays in view but disabled, so the explanation above has something to refer to;
    // the picker is absent altogether.
    ASSERT_TRUE(shown(QStringLiteral("calendars.google.connect")));
    EXPECT_FALSE(item(QStringLiteral("calendars.google.connect"))->isEnabled());
    EXPECT_FALSE(shown(QStringLiteral("calendars.google.pick")));
}

// A calendar file with a series of every minute and a Yandex invitation of three seconds at every
// midnight since 1970: the day panel shows the series' first 300 and the invitation (its three
// seconds are one line, as events of one minute and one title are), the cut is told once, and the
// window goes on answering (the answer is read off the main thread). A file of one line of 16 MiB
// beside them, and an object of one line of a MiB in the answer, are left unread and said once.
TEST_F(CalendarSettingsWindowTest, TheDayPanelShowsAHostileDayWithinItsBoundsAndTheWindowAnswers) {
    if (!here) return;
    ASSERT_NE(window, nullptr);
    window->resize(1500, 900);
    const QDate today = QDate::currentDate();
    // Stands in for the click on the allow button, which the first test covers.
    SystemCalendars::shared().requestAccess();
    QDir().mkpath(root + QStringLiteral("/work"));
    QFile series(root + QStringLiteral("/work/each.ics"));
    ASSERT_TRUE(series.open(QIODevice::WriteOnly));
    // The series starts a week back in UTC, so the whole local day is covered in any time zone. A
    // day of it has 24 * 60 = 1440 events, far over the 300 shown.
    series.write(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:each\r\nDTSTART:" +
        today.addDays(-7).toString(QStringLiteral("yyyyMMdd")).toLatin1() +
        "T000000Z\r\nRRULE:FREQ=MINUTELY\r\nSUMMARY:Каждую минуту\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    series.close();
    // libical took a minute over this one line, every time the day was read.
    QFile longLine(root + QStringLiteral("/work/long.ics"));
    ASSERT_TRUE(longLine.open(QIODevice::WriteOnly));
    // The text is 1024 bytes short of the file limit, which leaves room for the other lines. The
    // file therefore passes by size, and it is the length of its one line that gets it refused.
    longLine.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:long\r\nDTSTART:" +
                   today.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "T090000Z\r\n" +
                   test::CalendarShapes::description(platform::VdirCalendars::fileBytes - 1024) +
                   "END:VEVENT\r\nEND:VCALENDAR\r\n");
    longLine.close();
    // Both files are written by now, so the refresh finds them.
    SystemCalendars::shared().refresh();

    test::LoopbackHttpServer caldav;
    const auto defaults = UserDefaults::standard();
    defaults->setValue(YandexCalendar::serverKey, caldav.baseUrl().toString());
    UserDefaults::sync(*defaults);
    // A handler instead of a queue, because the number of requests is not fixed here: PROPFIND
    // gets the list of calendars, other methods get the events.
    caldav.setHandler([](const test::HttpRequest& request) {
        if (request.method == "PROPFIND")
            return test::HttpResponse::text(
                "<multistatus xmlns=\"DAV:\"><response><href>/calendars/anna/main/</href><propstat><prop>"
                "<resourcetype><C:calendar/></resourcetype><displayname>Мои встречи</displayname></prop>"
                "</propstat></response></multistatus>",
                207);
        // Two objects share one answer, and refusing the long one must not lose the other. The
        // midnight rule gives seconds 0, 1 and 2 of 00:00, and its start has no zone, so it means
        // local midnight.
        return test::HttpResponse::text(
            "<multistatus xmlns=\"DAV:\"><response><href>/m.ics</href><propstat><prop><C:calendar-data>"
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:midnight\r\nDTSTART:19700101T000000\r\n"
            "RRULE:FREQ=SECONDLY;BYSECOND=0,1,2;BYMINUTE=0;BYHOUR=0\r\nSUMMARY:Полночь\r\nEND:VEVENT\r\n"
            "END:VCALENDAR\r\nBEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:long\r\n"
            "DTSTART:19700101T000000\r\nRRULE:FREQ=DAILY\r\n" +
                test::CalendarShapes::description(1024 * 1024) +
                "END:VEVENT\r\nEND:VCALENDAR\r\n"
                "</C:calendar-data></prop></propstat></response></multistatus>",
            207);
    });
    YandexCalendar::shared().setClient({std::make_shared<test::MemoryKeychain>(), {}, [] {}});
    YandexCalendar::shared().setLogin(QStringLiteral("anna"));
    YandexCalendar::shared().connect(QStringLiteral("app-pass"));
    // The account has to be connected before the panel opens, so that the day is read from both
    // sources.
    ASSERT_TRUE(test::waitUntil([] { return YandexCalendar::shared().connected(); }));
    CalendarsState::shared().clear();

    // Counts the visible event rows at any depth under the panel. With no panel yet it gives 0, so
    // the wait below simply goes on.
    const auto events = [this] {
        int count = 0;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (at->objectName().startsWith(QStringLiteral("event:")) && at->isVisible()) ++count;
            for (QQuickItem* child : at->childItems())
                walk(child);
        };
        if (QQuickItem* panel = item(QStringLiteral("dayPanel"))) walk(panel);
        return count;
    };
    {
        // The block keeps the watch on the opening, the wait and the two clicks after it; the
        // checks that follow are outside.
        const test::Watchdog watching(std::chrono::seconds(120), "showing the day");
        click(QStringLiteral("nav.tasks"));
        ASSERT_TRUE(shown(QStringLiteral("dayPanel")));
        // 301 is the 300 shown of the series and the one line of the invitation. The two refused
        // objects add nothing.
        EXPECT_TRUE(test::waitUntil([&] { return events() == 301; }, std::chrono::seconds(60))) << events();
        settle();
        // Counted again after settling, so that a number still growing past 301 does not pass.
        EXPECT_EQ(events(), 301);
        // The window answers: to the settings and back.
        click(QStringLiteral("nav.settings"));
        click(QStringLiteral("nav.tasks"));
    }
    // A row is named by the event's UID and its start in UTC, so local midnight is converted
    // first: three hours east of Greenwich, midnight of 2 March reads 20260301T210000Z.
    EXPECT_TRUE(
        shown(QStringLiteral("event:midnight/") +
              QDateTime(today, QTime(0, 0)).toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))));
    // Compares the whole line and wants exactly one, although the panel has been opened twice by
    // now.
    EXPECT_EQ(journal().count(QStringLiteral("состояние · календари: work/each.ics: серия даёт за день "
                                             "больше 300 повторов - показаны первые 300")),
              1)
        << journal().join('\n').toStdString();
    // The file is named by its path, the server's object by the answer it came in. Both are
    // refused for the same line limit of 65536 bytes, with one journal line each.
    for (const char* source : {"work/long.ics", "ответ Яндекса"})
        EXPECT_EQ(journal().count(QStringLiteral("состояние · календари: ") + QString::fromUtf8(source) +
                                  QStringLiteral(": строка длиннее 65536 байт - не прочитан")),
                  1)
            << source << "\n"
            << journal().join('\n').toStdString();
}
