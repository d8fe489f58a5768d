#include "CalendarFiles.h"
#include "Platform/Calendars/SystemCalendars.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::platform;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SystemCalendarsTest : public ::testing::Test {
protected:
    test::TestHome home;
    test::PinnedZone zone{"Europe/Moscow"};
    QString root = home.dataHome() + QStringLiteral("/calendars");
    SystemCalendars calendars;

    void SetUp() override {
        calendars.setClock([] { return QDateTime(QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc()); });
    }
};

} // namespace

TEST_F(SystemCalendarsTest, AccessFollowsTheRootAndAskingMakesTheOwnCalendar) {
    EXPECT_EQ(calendars.root(), root);
    calendars.refresh();
    EXPECT_EQ(calendars.access(), SystemCalendars::Access::unknown);

    // Something that is no folder stands where the root should be.
    test::putFile(root, "x", false);
    calendars.refresh();
    EXPECT_EQ(calendars.access(), SystemCalendars::Access::denied);
    QFile::remove(root);

    calendars.requestAccess();
    EXPECT_EQ(calendars.access(), SystemCalendars::Access::granted);
    EXPECT_EQ(readAll(root + QStringLiteral("/sorvel/displayname")), QByteArray("SORVEL"));
    ASSERT_TRUE(calendars.defaultCalendar());
    EXPECT_EQ(calendars.defaultCalendar()->title, QStringLiteral("SORVEL"));

    test::putFile(root + QStringLiteral("/work/displayname"), "Работа", false);
    calendars.refresh();
    const QList<SystemCalendars::Account> accounts = calendars.accounts();
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0].title, QStringLiteral("Этот компьютер"));
    QStringList titles;
    for (const VdirCalendar& calendar : accounts[0].calendars)
        titles.append(calendar.title);
    EXPECT_EQ(titles, (QStringList{"SORVEL", "Работа"}));

    // Taken back after the grant: the live state says so before the next refresh.
    QDir(root).removeRecursively();
    EXPECT_EQ(calendars.access(), SystemCalendars::Access::granted);
    EXPECT_EQ(calendars.liveAccess(), SystemCalendars::Access::unknown);
}

TEST_F(SystemCalendarsTest, WritesMovesAndRemovesOnlyItsOwnFiles) {
    EXPECT_THROW(
        test::runTask(calendars.createEvent("u", "t", QDateTime::currentDateTime(), 30, std::nullopt)),
        SystemCalendars::WriteFailure);
    calendars.requestAccess();

    const QString uid = QStringLiteral("sorvel-task-1001-77");
    const QDateTime ten(QDate(2026, 12, 8), QTime(10, 0));
    const QString id = test::runTask(
        calendars.createEvent(uid, QStringLiteral("Позвонить; уточнить, \\ что\nдальше"), ten, 30,
                              QStringLiteral("Задача из разбора встречи «Планёрка». Поставлена в SORVEL.")));
    EXPECT_EQ(id, QStringLiteral("sorvel/") + uid);
    const QString file = root + QStringLiteral("/sorvel/") + uid + QStringLiteral(".ics");
    EXPECT_EQ(readAll(file), QByteArray("BEGIN:VCALENDAR\r\n"
                                        "VERSION:2.0\r\n"
                                        "PRODID:-//SORVEL//Proto//RU\r\n"
                                        "BEGIN:VEVENT\r\n"
                                        "UID:sorvel-task-1001-77\r\n"
                                        "DTSTAMP:20261201T090000Z\r\n"
                                        "DTSTART:20261208T070000Z\r\n"
                                        "DTEND:20261208T073000Z\r\n"
                                        "SUMMARY:Позвонить\\; уточнить\\, \\\\ что\\nдальше\r\n"
                                        "DESCRIPTION:Задача из разбора встречи «Планёр\r\n"
                                        " ка». Поставлена в SORVEL.\r\n"
                                        "END:VEVENT\r\n"
                                        "END:VCALENDAR\r\n"));

    calendars.refresh();
    QList<SystemEvent> events = test::runTask(calendars.events(ten));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].id, id);
    EXPECT_EQ(events[0].title, QStringLiteral("Позвонить; уточнить, \\ что\nдальше"));
    EXPECT_EQ(events[0].time, QStringLiteral("10:00"));
    EXPECT_EQ(events[0].minutes, 30);
    EXPECT_TRUE(events[0].fromSorvel);

    const QDateTime later(QDate(2026, 12, 9), QTime(10, 0));
    test::runTask(calendars.moveEvent(id, later, 30));
    EXPECT_TRUE(test::runTask(calendars.events(ten)).isEmpty());
    events = test::runTask(calendars.events(later));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].title, QStringLiteral("Позвонить; уточнить, \\ что\nдальше"));
    EXPECT_TRUE(events[0].fromSorvel);

    // Muted, the calendar gives nothing; unmuted again, it does.
    calendars.toggle(QStringLiteral("sorvel"));
    EXPECT_TRUE(test::runTask(calendars.events(later)).isEmpty());
    calendars.toggle(QStringLiteral("sorvel"));
    EXPECT_EQ(test::runTask(calendars.events(later)).size(), 1);

    test::runTask(calendars.removeEvent(id));
    EXPECT_FALSE(QFile::exists(file));
    test::runTask(calendars.removeEvent(id));
    try {
        test::runTask(calendars.moveEvent(id, later, 30));
        ADD_FAILURE() << "moved a removed event";
    } catch (const SystemCalendars::WriteFailure& failure) {
        EXPECT_EQ(failure.kind(), SystemCalendars::WriteFailure::Kind::gone);
        EXPECT_EQ(failure.userText(), QStringLiteral("Событие в Календаре компьютера уже удалено"));
    }

    // Another program's file is never touched, whatever id points at it.
    test::putFile(root + QStringLiteral("/work/theirs.ics"), "BEGIN:VCALENDAR\nEND:VCALENDAR\n");
    test::runTask(calendars.removeEvent(QStringLiteral("work/theirs")));
    test::runTask(calendars.removeEvent(QStringLiteral("sorvel/../work/theirs")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/work/theirs.ics")));
}

// Fault mended: a move wrote a fresh event from the old one's title and notes alone, so what another
// calendar program had added to our event (a place, a reminder, guests) was gone, and a file it had
// saved in another encoding came back with its letters replaced. A move now changes the times of
// the event as the file holds it and nothing else; a file it cannot read stays as it is.
TEST_F(SystemCalendarsTest, AMoveKeepsWhatAnotherProgramChangedAndLeavesAFileItCannotReadAsItIs) {
    calendars.requestAccess();
    const QDateTime ten(QDate(2026, 12, 8), QTime(10, 0));
    const QDateTime later(QDate(2026, 12, 9), QTime(10, 0));
    const auto place = [&](const QString& uid) {
        return test::runTask(calendars.createEvent(uid, QStringLiteral("Позвонить"), ten, 30,
                                                   QStringLiteral("Задача из разбора встречи «Планёрка». Поставлена в SORVEL.")));
    };
    const auto fileOf = [&](const QString& id) { return root + QLatin1Char('/') + id + QStringLiteral(".ics"); };

    // Edited in another program: a new title, a place, a guest, a reminder and a field of its own.
    const QString edited = place(QStringLiteral("sorvel-task-1-1"));
    test::putFile(fileOf(edited), "BEGIN:VCALENDAR\n"
                                  "VERSION:2.0\n"
                                  "PRODID:-//Other//Calendar//EN\n"
                                  "BEGIN:VEVENT\n"
                                  "UID:sorvel-task-1-1\n"
                                  "DTSTAMP:20261201T090000Z\n"
                                  "DTSTART;TZID=Europe/Moscow:20261208T100000\n"
                                  "DURATION:PT30M\n"
                                  "SUMMARY:Позвонить Анне\n"
                                  "LOCATION:Переговорная 3\n"
                                  "ATTENDEE;CN=Анна:mailto:anna@example.ru\n"
                                  "DESCRIPTION:Задача из разбора встречи «Планёрка». Поставлена в SORVEL.\n"
                                  "X-OTHER-COLOUR:teal\n"
                                  "BEGIN:VALARM\n"
                                  "ACTION:DISPLAY\n"
                                  "DESCRIPTION:Скоро звонок\n"
                                  "TRIGGER:-PT15M\n"
                                  "END:VALARM\n"
                                  "END:VEVENT\n"
                                  "END:VCALENDAR\n");
    test::runTask(calendars.moveEvent(edited, later, 45));
    const QByteArray moved = readAll(fileOf(edited));
    for (const char* kept : {"SUMMARY:Позвонить Анне", "LOCATION:Переговорная 3", "mailto:anna@example.ru",
                             "X-OTHER-COLOUR:teal", "BEGIN:VALARM", "TRIGGER:-PT15M", "PRODID:-//Other//Calendar//EN"})
        EXPECT_TRUE(moved.contains(kept)) << kept << "\n" << moved.constData();
    EXPECT_FALSE(moved.contains("DURATION")) << "the new end takes the length's place";
    calendars.refresh();
    const QList<SystemEvent> events = test::runTask(calendars.events(later));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].title, QStringLiteral("Позвонить Анне"));
    EXPECT_EQ(events[0].time, QStringLiteral("10:00"));
    EXPECT_EQ(events[0].minutes, 45);
    EXPECT_TRUE(test::runTask(calendars.events(ten)).isEmpty());

    // Files the move cannot read as this event: left byte for byte, and said.
    const struct {
        const char* name;
        QByteArray bytes;
    } unreadable[] = {
        {"Windows-1251", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:sorvel-task-2-2\r\n"
                         "DTSTAMP:20261201T090000Z\r\nDTSTART:20261208T070000Z\r\nDTEND:20261208T073000Z\r\n"
                         "SUMMARY:\xcf\xee\xe7\xe2\xee\xed\xe8\xf2\xfc \xc0\xed\xed\xe5\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
        {"other bytes", QByteArray(3000, '\x9c')},
        {"another event in its place", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:someone-else\r\n"
                                       "DTSTAMP:20261201T090000Z\r\nDTSTART:20261208T070000Z\r\n"
                                       "SUMMARY:Чужое\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
    };
    int count = 1;
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.name);
        const QString id = place(QStringLiteral("sorvel-task-2-") + QString::number(++count));
        QByteArray bytes = c.bytes;
        bytes.replace("sorvel-task-2-2", ("sorvel-task-2-" + QString::number(count)).toUtf8());
        test::putFile(fileOf(id), bytes, false);
        try {
            test::runTask(calendars.moveEvent(id, later, 30));
            ADD_FAILURE() << "moved";
        } catch (const SystemCalendars::WriteFailure& failure) {
            EXPECT_EQ(failure.kind(), SystemCalendars::WriteFailure::Kind::store);
            EXPECT_EQ(failure.userText(),
                      QStringLiteral("Календарь компьютера не принял запись: событие изменили в другой программе, и "
                                     "его файл не читается - он оставлен как есть"));
        }
        EXPECT_EQ(readAll(fileOf(id)), bytes);
    }
}

// Fault mended: an event's write went through a visible "<uid>.ics.tmp-<pid>" beside the events,
// which a kill left in the user's calendar folder for good. Writes now go through hidden
// temporaries, and opening the calendars sweeps both kinds a gone writer left, and nothing else.
TEST_F(SystemCalendarsTest, OpeningSweepsWhatKilledWritesLeftInOurCalendar) {
    calendars.requestAccess();
    const QString own = root + QStringLiteral("/sorvel/");
    // A process id no process holds (the kernel's limit is far below it) and our own, a live writer.
    const QString gone = QStringLiteral("2147483000");
    const QString live = QString::number(QCoreApplication::applicationPid());
    const QStringList swept = {"a.ics.tmp-" + gone, "displayname.tmp-" + gone, ".a.ics.tmp-" + gone + "-abc",
                               ".displayname.tmp-" + gone + "-abc"};
    const QStringList kept = {"a.ics.tmp-" + live, ".a.ics.tmp-" + live + "-abc", "notes.txt.tmp-" + gone,
                              ".notes.txt.tmp-" + gone + "-abc", "a.ics.tmp-x", "b.ics"};
    for (const QString& name : swept + kept)
        test::putFile(own + name, "x", false);
    test::putFile(root + QStringLiteral("/work/a.ics.tmp-") + gone, "x", false);

    calendars.refresh();
    for (const QString& name : swept)
        EXPECT_FALSE(QFile::exists(own + name)) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(own + name)) << name.toStdString();
    // Another program's calendar is its own.
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/work/a.ics.tmp-") + gone));

    // A new event goes through a hidden temporary: nothing but the event shows beside it.
    test::runTask(calendars.createEvent(QStringLiteral("fresh"), QStringLiteral("Встреча"),
                                        QDateTime(QDate(2026, 12, 8), QTime(10, 0)), 30, std::nullopt));
    EXPECT_TRUE(QFile::exists(own + QStringLiteral("fresh.ics")));
    EXPECT_TRUE(QDir(own).entryList({QStringLiteral("fresh*")}, QDir::Files | QDir::Hidden).size() == 1);
}
