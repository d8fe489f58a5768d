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
