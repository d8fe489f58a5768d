/*
 * Drives YandexCalendar against a loopback server that plays the CalDAV side: a PROPFIND lists the
 * calendars, a REPORT for each one that isn't muted reads a day, and PUT and DELETE carry task
 * events. Queued answers go out in the order of the requests, so a test queues the list before
 * connectWith() and then one answer per calendar, in the list's order. The later tests send
 * oversized or costly answers and read the journal to see that each limit holds and is told once.
 */
#include "EndlessAnswer.h"
#include "Journal/Trace.h"
#include "MemoryKeychain.h"
#include "SorvelProto/JournalFiles.h"
#include "SorvelProto/Tasks/CalendarReplies.h"
#include "SorvelProto/Tasks/YandexCalendar.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/CalendarShapes.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"
#include "support/Watchdog.h"

#include <QFile>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <mutex>

using namespace sorvel;
using namespace sorvel::proto;
namespace CalendarShapes = sorvel::test::CalendarShapes;

namespace {

// Four entries, of which two have a calendar resource type; the outer collection and the inbox
// must be left out. The addresses are percent-encoded, and a calendar's id keeps them so.
const QByteArray discovery = R"(<?xml version="1.0" encoding="utf-8"?>
<multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
<response><href>/calendars/anna%40ya.ru/</href><propstat><prop><resourcetype><collection/></resourcetype></prop></propstat></response>
<response><href>/calendars/anna%40ya.ru/events-1/</href><propstat><prop><resourcetype><collection/><C:calendar/></resourcetype><displayname>Мои встречи</displayname></prop></propstat></response>
<response><href>/calendars/anna%40ya.ru/inbox/</href><propstat><prop><resourcetype><C:schedule-inbox/></resourcetype></prop></propstat></response>
<response><href>/calendars/anna%40ya.ru/team/</href><propstat><prop><resourcetype><C:calendar/></resourcetype><displayname>Команда</displayname></prop></propstat></response>
</multistatus>)";

// An answer with a single event that ends when it starts. The C: prefix is never declared, and the
// reading has to manage all the same.
QByteArray dayAnswer(const char* uid, const char* start, const char* title) {
    return QByteArray(
               "<multistatus xmlns=\"DAV:\"><response><href>/x.ics</href><propstat><prop><C:calendar-data>"
               "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:") +
           uid + "\r\nDTSTART:" + start + "\r\nDTEND:" + start + "\r\nSUMMARY:" + title +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n</C:calendar-data></prop></propstat></response></multistatus>";
}

// An answer holding these calendar objects, as a calendar-query returns them.
QByteArray answerOf(const QByteArray& objects) {
    // The objects go in without escaping, so they must not hold markup characters.
    return "<multistatus xmlns=\"DAV:\"><response><href>/x.ics</href><propstat><prop><C:calendar-data>" +
           objects + "</C:calendar-data></prop></propstat></response></multistatus>";
}

// The events have to end with a line break, or END:VCALENDAR would run on into their last line.
QByteArray objectOf(const QByteArray& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + events + "END:VCALENDAR\r\n";
}

// An event of the day, at 15:00 Moscow time, with these lines besides.
QByteArray eventLines(const QByteArray& uid, const QByteArray& lines) {
    // The added lines must be empty or end with a line break, since SUMMARY follows them directly.
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTART:20261207T120000Z\r\n" + lines +
           "SUMMARY:x\r\nEND:VEVENT\r\n";
}

// A series with no end that starts days before the day being read: a full day of it would be
// 86,400 repeats.
QByteArray perSecond(const QByteArray& uid) {
    return "BEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTART:20261201T000000Z\r\nRRULE:FREQ=SECONDLY\r\nEND:VEVENT\r\n";
}

class YandexCalendarTest : public ::testing::Test {
protected:
    test::TestHome home;
    test::ScopedEnvironment zone;
    test::LoopbackHttpServer server;
    // Tests hand this same keychain to further calendars, which then stand for a new run of the
    // program.
    std::shared_ptr<test::MemoryKeychain> keychain = std::make_shared<test::MemoryKeychain>();
    QList<QUrl> opened;
    // Counts the calls of the client's third callback, the one told when a calendar is muted or
    // shown.
    int toggles = 0;
    // Declared last, so it is destroyed before the members its callbacks write to.
    std::unique_ptr<YandexCalendar> yandex;

    void SetUp() override {
        // Day bounds and clock times below are Moscow's, at UTC+3.
        zone.set("TZ", "Europe/Moscow");
        ::tzset();
        const auto defaults = UserDefaults::standard();
        defaults->setValue(YandexCalendar::serverKey, server.baseUrl().toString());
        UserDefaults::sync(*defaults);
        // The server's address is already in the settings when the calendar is made.
        yandex = std::make_unique<YandexCalendar>(YandexCalendar::Client{
            keychain, [this](const QUrl& url) { opened.append(url); }, [this] { ++toggles; }});
    }
    void TearDown() override { ::tzset(); }

    // Sets the login first, because connect() takes only the password, and turns the event loop
    // until the attempt is over. A fatal failure in here leaves just this helper, so tests that go
    // further assert connected() themselves.
    void connectWith(const QString& login, const QString& password) {
        yandex->setLogin(login);
        yandex->connect(password);
        ASSERT_TRUE(test::waitUntil([this] { return !yandex->connecting(); }));
    }
};

} // namespace

TEST_F(YandexCalendarTest, ConnectingDiscoversTheCalendarsWithTheBasicLogin) {
    server.enqueue(test::HttpResponse::text(discovery, 207, "application/xml; charset=utf-8"));
    connectWith(QStringLiteral("  anna@ya.ru\t"), QStringLiteral("secret pass"));
    EXPECT_EQ(yandex->failure(), std::nullopt);
    EXPECT_TRUE(yandex->connected());
    // The spaces and the tab around the login are gone, here as well as in the request's path and
    // header.
    EXPECT_EQ(yandex->login(), QStringLiteral("anna@ya.ru"));
    // The password itself is kept in the keychain's refresh token slot.
    EXPECT_EQ(keychain->loadRefreshToken(), QStringLiteral("secret pass"));
    ASSERT_EQ(yandex->calendars().size(), 2);
    EXPECT_EQ(yandex->calendars()[0],
              (RemoteCalendar{"/calendars/anna%40ya.ru/events-1/", "Мои встречи", false}));
    EXPECT_EQ(yandex->calendars()[1].title, QStringLiteral("Команда"));

    // One request both checks the login and fetches the list.
    ASSERT_EQ(server.requestCount(), 1);
    const test::HttpRequest request = server.requests()[0];
    EXPECT_EQ(request.method, QByteArray("PROPFIND"));
    // The login becomes part of the path, with its @ escaped as %40.
    EXPECT_EQ(request.target, QByteArray("/calendars/anna%40ya.ru/"));
    // Depth 1 asks for the collection and its direct children, which is where the calendars are.
    EXPECT_EQ(request.header("Depth"), QByteArray("1"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/xml; charset=utf-8"));
    EXPECT_EQ(request.header("Authorization"), "Basic " + QByteArray("anna@ya.ru:secret pass").toBase64());
    EXPECT_EQ(request.body,
              QByteArray("<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">\n"
                         "  <d:prop><d:resourcetype/><d:displayname/></d:prop>\n</d:propfind>"));

    // The same list comes back in a new run; disconnecting keeps the login.
    YandexCalendar again({keychain, {}, {}});
    // The second object has sent nothing; its list comes from the settings the first one wrote.
    EXPECT_EQ(again.calendars(), yandex->calendars());
    yandex->disconnect();
    EXPECT_FALSE(yandex->connected());
    EXPECT_EQ(yandex->login(), QStringLiteral("anna@ya.ru"));
    // The list goes with the connection, so another account can't inherit it.
    EXPECT_TRUE(yandex->calendars().isEmpty());
}

TEST_F(YandexCalendarTest, FailuresAndRefusedLoginsSayWhatWentWrong) {
    // A status of 0 means that no answer is queued, because the login has to be refused before any
    // request. The slash, the percent escape and the two dots would each change the path that the
    // login is put into.
    const struct {
        const char* login;
        int status;
        const char* failure;
        int requests;
    } cases[] = {
        {"   ", 0, "Нужны логин на Яндексе и пароль приложения", 0},
        {"a/b", 0, "Подключиться не удалось: badRequest", 0},
        {"a%2eb", 0, "Подключиться не удалось: badRequest", 0},
        {"..", 0, "Подключиться не удалось: badRequest", 0},
        {"anna", 401, "Яндекс не принял вход", 1},
        {"anna", 403, "Яндекс ответил кодом 403", 1},
        {"anna", 500, "Яндекс ответил кодом 500", 1},
        {"anna", 207, "Календарей в этом аккаунте не нашлось", 1},
    };
    // The server counts requests over all the cases, so the expected number is a running total.
    int sent = 0;
    for (const auto& item : cases) {
        // An empty list comes with a successful status, so this case needs a well-formed body to
        // reach the "no calendars" failure.
        if (item.status == 207)
            server.enqueue(test::HttpResponse::text("<multistatus xmlns=\"DAV:\"></multistatus>", 207));
        else if (item.status)
            server.enqueue(test::HttpResponse::text("no", item.status));
        connectWith(QString::fromUtf8(item.login), QStringLiteral("pw"));
        sent += item.requests;
        EXPECT_EQ(yandex->failure(), QString::fromUtf8(item.failure)) << item.login << " " << item.status;
        EXPECT_EQ(server.requestCount(), sent) << item.login;
        EXPECT_FALSE(yandex->connected());
    }
    // After every failed attempt in turn, no password has been left behind.
    EXPECT_FALSE(keychain->loadRefreshToken());
}

TEST_F(YandexCalendarTest, ADayIsReadCalendarByCalendarAndTaskEventsArePutAndDeleted) {
    server.enqueue(test::HttpResponse::text(discovery, 207));
    connectWith(QStringLiteral("anna@ya.ru"), QStringLiteral("pw"));
    ASSERT_TRUE(yandex->connected());

    // The late event goes to the first calendar and the early one to the second, so only sorting
    // across calendars can put "Ранняя" first. Its 06:00 UTC is 09:00 in Moscow.
    server.enqueue(test::HttpResponse::text(dayAnswer("late", "20261208T120000Z", "Поздняя"), 207));
    server.enqueue(test::HttpResponse::text(dayAnswer("early", "20261208T060000Z", "Ранняя"), 207));
    const QList<SystemEvent> events = test::runTask(yandex->events(QDate(2026, 12, 8).startOfDay()));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].title, QStringLiteral("Ранняя"));
    EXPECT_EQ(events[0].time, QStringLiteral("09:00"));
    QList<test::HttpRequest> requests = server.requests();
    // The list request and one REPORT for each of the two calendars.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[1].method, QByteArray("REPORT"));
    EXPECT_EQ(requests[1].target, QByteArray("/calendars/anna%40ya.ru/events-1/"));
    EXPECT_EQ(requests[2].target, QByteArray("/calendars/anna%40ya.ru/team/"));
    // The Moscow day of 8 December runs from 21:00 UTC on the 7th to 21:00 UTC on the 8th.
    EXPECT_TRUE(
        requests[1].body.contains("<c:time-range start=\"20261207T210000Z\" end=\"20261208T210000Z\"/>"));

    // The first calendar muted: the second is where tasks go, and the cache is told.
    yandex->toggle(QStringLiteral("/calendars/anna%40ya.ru/events-1/"));
    EXPECT_EQ(toggles, 1);
    // The write target is the first calendar that isn't muted, so muting events-1 moves it to
    // team.
    ASSERT_TRUE(yandex->writeTarget());
    EXPECT_EQ(yandex->writeTarget()->id, QStringLiteral("/calendars/anna%40ya.ru/team/"));

    server.enqueue(test::HttpResponse::text("", 201));
    test::runTask(yandex->putEvent(QStringLiteral("/calendars/anna%40ya.ru/team/sorvel-task-1001-7.ics"),
                                   "BEGIN:VCALENDAR\r\n"));
    // A 404 on deletion counts as success, since the event is gone either way; the 500 below must
    // throw.
    server.enqueue(test::HttpResponse::text("", 404));
    test::runTask(yandex->removeEvent(QStringLiteral("/calendars/anna%40ya.ru/team/sorvel-task-1001-7.ics")));
    server.enqueue(test::HttpResponse::text("", 500));
    EXPECT_THROW(test::runTask(yandex->removeEvent(QStringLiteral("/calendars/anna%40ya.ru/team/x.ics"))),
                 YandexCalendar::Failure);
    requests = server.requests();
    // One list, two day reads, one PUT and two DELETEs, the failed one included.
    ASSERT_EQ(requests.size(), 6);
    EXPECT_EQ(requests[3].method, QByteArray("PUT"));
    EXPECT_EQ(requests[3].header("Content-Type"), QByteArray("text/calendar; charset=utf-8"));
    EXPECT_EQ(requests[3].body, QByteArray("BEGIN:VCALENDAR\r\n"));
    EXPECT_EQ(requests[4].method, QByteArray("DELETE"));

    // A path that would leave the server is refused before any request.
    for (const char* path : {"@127.0.0.2/x/", "//127.0.0.2/x/", "/a/../../b"})
        EXPECT_THROW(test::runTask(yandex->removeEvent(QString::fromUtf8(path))), YandexCalendar::Failure)
            << path;
    // Still six, so none of the three paths was sent. Put right after the server's address, a
    // leading @ would turn that address into user info and the rest into the host; a double slash
    // also names a host, and the dots climb above the root.
    EXPECT_EQ(server.requestCount(), 6);

    // The page goes through the client's callback, so the test sees the address and no browser
    // opens.
    yandex->openPasswordPage();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://id.yandex.ru/security/app-passwords"));
}

TEST_F(YandexCalendarTest, HostileAnswersAreReadOffTheMainThreadInBoundedWorkAndSaidOnce) {
    server.enqueue(test::HttpResponse::text(discovery, 207));
    connectWith(QStringLiteral("anna@ya.ru"), QStringLiteral("pw"));
    ASSERT_TRUE(yandex->connected());
    // The reading's clock tells on which threads the answers are read. It stands still: each
    // bound here is one of work, which must hold however slow the machine is, not of time.
    std::mutex lock;
    // Filled from whichever threads read the answers, hence the lock.
    QSet<QThread*> readers;
    // Replaces the client after the connection is made, so that discovery isn't recorded. The
    // clock refers to locals of this test, so no reading may outlast it.
    yandex->setClient({keychain, {}, {}, [&] {
                           const std::lock_guard<std::mutex> held(lock);
                           readers.insert(QThread::currentThread());
                           return std::chrono::steady_clock::time_point{};
                       }});
    // The event counts include one plain event from the second calendar: three seconds of a Monday
    // give 4, a series cut at 300 gives 301, and an answer refused whole gives 1. The sizes choose
    // which limit is met: a million values overrun the line length, while 1001 values fit a line
    // and overrun the count.
    const struct {
        const char* what;
        QByteArray answer;
        // The day's events with the other calendar's one.
        qsizetype events;
        QStringList said;
    } cases[] = {
        // The invitation that once held the window for minutes.
        {"three seconds of every Monday since 1970",
         answerOf(
             objectOf("BEGIN:VEVENT\r\nUID:monday\r\nDTSTART:19700105T000000Z\r\n"
                      "RRULE:FREQ=SECONDLY;BYSECOND=0,1,2;BYMINUTE=0;BYHOUR=0;BYDAY=MO\r\nEND:VEVENT\r\n")),
         4,
         {}},
        {"a series of every second",
         answerOf(objectOf(perSecond("each"))),
         301,
         {"календари: ответ Яндекса: серия даёт за день больше 300 повторов - показаны первые 300"}},
        {"twenty series of every second in twenty objects",
         answerOf([] {
             // Twenty series of up to 300 repeats could give 6000 events. The answer stops at
             // 1000, the other calendar makes it 1001, and the day's own limit then drops one.
             QByteArray all;
             for (int i = 0; i < 20; ++i)
                 all += objectOf(perSecond("each-" + QByteArray::number(i)));
             return all;
         }()),
         // The other calendar's event is the day's thousand and first, the latest.
         1000,
         {"календари: ответ Яндекса: больше 1000 событий за день - показаны первые 1000",
          "календари: Яндекс дал 1001 событий за день при пределе 1000 - 1 не показаны"}},
        {"components nested six hundred thousand deep",
         answerOf(objectOf(QByteArray("BEGIN:X-DEEP\r\n").repeated(600000) +
                           QByteArray("END:X-DEEP\r\n").repeated(600000))),
         1,
         {"календари: ответ Яндекса: вложенность глубже 16 - не прочитан"}},
        // libical reads a line, and a property's values and parameters, in time that grows with
        // their square: these held a core for a minute each.
        {"a description of fifteen MiB on one line",
         answerOf(objectOf(eventLines("long", CalendarShapes::description(15 * 1024 * 1024)))),
         1,
         {"календари: ответ Яндекса: строка длиннее 65536 байт - не прочитан"}},
        {"an EXDATE of a million values",
         answerOf(objectOf(
             eventLines("exdates", "RRULE:FREQ=DAILY\r\n" + CalendarShapes::dates("EXDATE", 1000000)))),
         1,
         {"календари: ответ Яндекса: строка длиннее 65536 байт - не прочитан"}},
        {"an RDATE of a million values",
         answerOf(objectOf(eventLines("rdates", CalendarShapes::dates("RDATE", 1000000)))),
         1,
         {"календари: ответ Яндекса: строка длиннее 65536 байт - не прочитан"}},
        {"an attendee of 2.8 million parameters",
         answerOf(objectOf(eventLines("crowd", CalendarShapes::attendee(2800000)))),
         1,
         {"календари: ответ Яндекса: строка длиннее 65536 байт - не прочитан"}},
        {"an EXDATE of one value past its bound",
         answerOf(
             objectOf(eventLines("exdates", "RRULE:FREQ=DAILY\r\n" + CalendarShapes::dates("EXDATE", 1001)))),
         1,
         {"календари: ответ Яндекса: у свойства больше 1000 значений - не прочитан"}},
        // The object past a bound is left out, the answer's other objects still count.
        {"an attendee of one parameter past its bound before a plain object",
         answerOf(objectOf(eventLines("crowd", CalendarShapes::attendee(1001))) +
                  objectOf(eventLines("after", {}))),
         2,
         {"календари: ответ Яндекса: у свойства больше 1000 параметров - не прочитан"}},
    };
    // This date is a Monday, so the weekly series falls on it: midnight UTC is 03:00 in Moscow,
    // inside the day.
    const QDate monday(2026, 12, 7);
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // Twice, as two looks at the day: the second tells nothing new.
        QStringList told;
        for (int look = 0; look < 2; ++look) {
            // The costly answer goes to the first calendar and the plain one to the second, which
            // must be read whatever happens to the first.
            server.enqueue(test::HttpResponse::text(item.answer, 207));
            server.enqueue(test::HttpResponse::text(dayAnswer("plain", "20261207T120000Z", "Обычная"), 207));
            QList<SystemEvent> events;
            {
                // The scope holds only the reading, so that building the answers and checking the
                // journal don't count against the minute.
                const test::Watchdog watching(std::chrono::seconds(60), "reading the answers");
                events = test::runTask(yandex->events(monday.startOfDay()));
            }
            EXPECT_EQ(events.size(), item.events);
            const QStringList journal = test::withoutTimes(test::readLines(Trace::filePath()));
            // The second look must leave the journal exactly as the first left it.
            if (look == 1) {
                EXPECT_EQ(journal, told);
            }
            told = journal;
        }
        // The journal runs on through all the cases, so a message that several share, such as the
        // one about the 65536-byte line, must still stand there once in total.
        for (const QString& line : item.said)
            EXPECT_EQ(told.count(QStringLiteral("состояние · ") + line), 1) << told.join('\n').toStdString();
    }
    // If the clock were never asked, the set would be empty and the next check would pass for
    // nothing.
    EXPECT_FALSE(readers.isEmpty());
    EXPECT_FALSE(readers.contains(QThread::currentThread())) << "an answer was read on the main thread";
}

TEST_F(YandexCalendarTest, AnAnswerPastTheCapIsCutOffAsItArrives) {
    // The calendar list announces more than the cap: refused at its headers.
    const QString huge = home.path() + QStringLiteral("/huge");
    QFile file(huge);
    // Resizing gives the file its length without writing any content: four times the cap, which
    // the server can announce up front.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(4 * CalendarReplies::bound));
    file.close();
    server.enqueue(test::HttpResponse::file(huge, "application/xml"));
    connectWith(QStringLiteral("anna@ya.ru"), QStringLiteral("pw"));
    EXPECT_EQ(yandex->failure(), QStringLiteral("Сервер календаря прислал ответ больше 16 МБ"));
    EXPECT_FALSE(yandex->connected());

    // A day's answer that never says its length: cut once it passes the cap, the other calendar
    // still read, the cut told once.
    server.enqueue(test::HttpResponse::text(discovery, 207));
    // The failed attempt doesn't stand in the way of a new one with the same login.
    connectWith(QStringLiteral("anna@ya.ru"), QStringLiteral("pw"));
    ASSERT_TRUE(yandex->connected());
    for (int look = 0; look < 2; ++look) {
        auto body = std::make_shared<test::HttpStream>();
        server.enqueue(test::endlessAnswer(body, 207));
        server.enqueue(test::HttpResponse::text(dayAnswer("plain", "20261207T120000Z", "Обычная"), 207));
        // The task isn't awaited yet: it has to be reading while the test feeds the body below,
        // since awaiting it first would wait for data that nobody sends.
        auto reading = yandex->events(QDate(2026, 12, 7).startOfDay());
        EXPECT_LT(test::feedUntilClosed(*body), 64) << "the answer was read on past the cap";
        const QList<SystemEvent> events = test::runTask(std::move(reading));
        // The cut answer gives no events, and the second calendar's one still arrives.
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].title, QStringLiteral("Обычная"));
    }
    // Two looks were cut, yet the journal holds one line.
    EXPECT_EQ(
        test::withoutTimes(test::readLines(Trace::filePath()))
            .count(QStringLiteral(
                "состояние · календари: ответ Яндекса больше 16777216 байт прерван, календарь пропущен")),
        1);
}

TEST_F(YandexCalendarTest, AnAccountOfThousandsOfCalendarsGivesItsFirstHundredAndADayAsksThoseOnly) {
    // Tiny calendar blocks, 335,544 of them in 15 MB: each was once a calendar of the account,
    // scanned on the main thread, and a day's read sent a request for every one.
    QByteArray listing = "<multistatus xmlns=\"DAV:\">";
    // The response elements are never closed, and each one still counts as a calendar.
    for (int i = 0; i < 335544; ++i)
        listing += "<response><href>/c" + QByteArray::number(i) + "/</href><C:calendar/>";
    listing += "</multistatus>";
    // The listing has to stay under the size cap, or it would be refused whole and the limit on
    // calendars would not be reached.
    ASSERT_LT(listing.size(), CalendarReplies::bound);
    server.enqueue(test::HttpResponse::text(listing, 207));
    connectWith(QStringLiteral("anna@ya.ru"), QStringLiteral("pw"));
    ASSERT_TRUE(yandex->connected());
    ASSERT_EQ(yandex->calendars().size(), RemoteCalendar::perAccount);
    EXPECT_EQ(yandex->calendars().first().id, QStringLiteral("/c0/"));
    EXPECT_EQ(yandex->calendars().last().id, QStringLiteral("/c99/"));
    // A new run takes the same hundred, and so it does of a longer list an earlier run kept.
    EXPECT_EQ(YandexCalendar({keychain, {}, {}}).calendars(), yandex->calendars());
    QList<RemoteCalendar> kept;
    for (int i = 0; i < 150; ++i)
        kept.append({QStringLiteral("/kept%1/").arg(i), QStringLiteral("Календарь"), false});
    // Written past the class, as it would never keep more than a hundred itself.
    UserDefaults::standard()->setValue(YandexCalendar::calendarsKey, RemoteCalendar::encode(kept));
    EXPECT_EQ(YandexCalendar({keychain, {}, {}}).calendars(), kept.mid(0, RemoteCalendar::perAccount));
    // The connected calendar now takes up the stored list too, so the day below is read from
    // /kept0/ to /kept99/.
    yandex->restore();

    // A handler in place of the queue, since all the calendars get the same empty answer.
    server.setHandler([](const test::HttpRequest&) {
        return test::HttpResponse::text("<multistatus xmlns=\"DAV:\"></multistatus>", 207);
    });
    test::runTask(yandex->events(QDate(2026, 12, 7).startOfDay()));
    // One discovery and a hundred day reads make 101; the calendars made in between sent nothing.
    EXPECT_EQ(server.requestCount(), 1 + RemoteCalendar::perAccount);
    const QStringList journal = test::withoutTimes(test::readLines(Trace::filePath()));
    // One line, although both the server's list and the stored one were cut.
    EXPECT_EQ(journal.count(QStringLiteral(
                  "состояние · календари: у аккаунта Яндекса больше 100 календарей - взяты первые 100")),
              1)
        << journal.join('\n').toStdString();
}
