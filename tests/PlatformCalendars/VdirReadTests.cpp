/*
 * Runs the vdir calendar reader over a small tree of .ics files in a temporary data home and
 * compares what it gives for single local days. The fixture writes the tree, readDay lists the
 * folders and reads one day, and summary turns the events into text lines that can be compared
 * whole. Day bounds come from the local time zone, so tests that depend on it pin a zone before
 * they read. Tests about one property or one UID call parse on text directly and need no files.
 */
#include "CalendarFiles.h"
#include "Platform/Calendars/VdirCalendars.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::platform;

namespace {

// Weekly at 10:00 Moscow time from 1 December 2026, with two exceptions. EXDATE removes 15
// December; the second VEVENT shares the UID, and its RECURRENCE-ID names the 22 December
// instance, which it moves to 12:00 on the 23rd and stretches to an hour. So 1, 8 and 29 December
// stay plain.
const QByteArray series = R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//test//RU
BEGIN:VEVENT
UID:weekly-1
DTSTAMP:20261101T000000Z
DTSTART;TZID=Europe/Moscow:20261201T100000
DTEND;TZID=Europe/Moscow:20261201T103000
RRULE:FREQ=WEEKLY
EXDATE;TZID=Europe/Moscow:20261215T100000
SUMMARY:Планёрка
END:VEVENT
BEGIN:VEVENT
UID:weekly-1
DTSTAMP:20261101T000000Z
RECURRENCE-ID;TZID=Europe/Moscow:20261222T100000
DTSTART;TZID=Europe/Moscow:20261223T120000
DTEND;TZID=Europe/Moscow:20261223T130000
SUMMARY:Планёрка (перенесена)
END:VEVENT
END:VCALENDAR
)";

// A zone only this file defines: UTC+2 all year.
const QByteArray ownZone = R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//test//RU
BEGIN:VTIMEZONE
TZID:Office/Kaliningrad
BEGIN:STANDARD
DTSTART:19700101T000000
TZOFFSETFROM:+0200
TZOFFSETTO:+0200
END:STANDARD
END:VTIMEZONE
BEGIN:VEVENT
UID:own-zone
DTSTAMP:20261101T000000Z
DTSTART;TZID=Office/Kaliningrad:20261208T090000
DTEND;TZID=Office/Kaliningrad:20261208T100000
SUMMARY:Созвон с Калининградом
END:VEVENT
END:VCALENDAR
)";

// 23:00 in New York on 7 December is 04:00 UTC on the 8th, which gives 07:00 in Moscow and 09:00
// in Yekaterinburg. The length comes from DURATION, as there is no DTEND.
const QByteArray newYork = R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//test//RU
BEGIN:VEVENT
UID:new-york
DTSTAMP:20261101T000000Z
DTSTART;TZID=America/New_York:20261207T230000
DURATION:PT45M
SUMMARY:Нью-Йорк
END:VEVENT
END:VCALENDAR
)";

// DTEND is exclusive for dates, so this covers just 8 December. That is a day the tests read, so
// its absence there comes from being an all-day event, not from its date.
const QByteArray allDay = R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//test//RU
BEGIN:VEVENT
UID:birthday
DTSTAMP:20261101T000000Z
DTSTART;VALUE=DATE:20261208
DTEND;VALUE=DATE:20261209
SUMMARY:День рождения
END:VEVENT
END:VCALENDAR
)";

// The start has neither a zone nor a Z, so it stays 15:00 in whichever zone is pinned. With no
// DTEND or DURATION the expected length is 5 minutes. The last test replaces the DTSTART and
// SUMMARY lines by exact text, so a change here must be made there too.
const QByteArray noEnd = R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//test//RU
BEGIN:VEVENT
UID:no-end
DTSTAMP:20261101T000000Z
DTSTART:20261208T150000
SUMMARY:Без конца
ATTENDEE;CN=Аня:mailto:anya@example.com
ATTENDEE;CN=Боря:mailto:borya@example.com
ATTENDEE;CN=Вера:mailto:vera@example.com
END:VEVENT
END:VCALENDAR
)";

// There is no SUMMARY, so the expected title is the placeholder "Без названия". The two links name
// different services, which shows that the one in LOCATION wins over the one in DESCRIPTION.
const QByteArray calls = R"(BEGIN:VCALENDAR
VERSION:2.0
PRODID:-//test//RU
BEGIN:VEVENT
UID:calls
DTSTAMP:20261101T000000Z
DTSTART:20261208T080000Z
DTEND:20261208T090000Z
LOCATION:https://us02web.zoom.us/j/123
DESCRIPTION:Запасной вариант: https://meet.google.com/abc-defg-hij
END:VEVENT
END:VCALENDAR
)";

// The end is the next day's own midnight rather than the start plus 24 hours, so days with a clock
// change keep their true length. The folders are listed again on each call, so files written
// between two calls are picked up.
VdirRead readDay(const QString& root, const QDate& day) {
    return VdirCalendars::read(VdirCalendars::list(root), day.startOfDay(), day.addDays(1).startOfDay());
}

// One line per event, such as "07:00 Нью-Йорк 45", in the order the read gave them. Comparing the
// list therefore checks the order too, including that of two events that start at the same time.
QStringList summary(const VdirRead& read) {
    QStringList lines;
    for (const SystemEvent& event : read.events)
        lines.append(event.time + QLatin1Char(' ') + event.title + QLatin1Char(' ') +
                     QString::number(event.minutes));
    return lines;
}

class VdirReadTest : public ::testing::Test {
protected:
    // Must stay above root, whose initializer calls it: members are initialized in the order of
    // declaration.
    test::TestHome home;
    QString root = home.dataHome() + QStringLiteral("/calendars");

    void SetUp() override {
        // The title is expected without the trailing newline. The home folder has no such file, so
        // its own name serves as the title.
        test::putFile(root + QStringLiteral("/work/displayname"), "Работа\n", false);
        test::putFile(root + QStringLiteral("/work/weekly-1.ics"), series);
        test::putFile(root + QStringLiteral("/work/own-zone.ics"), ownZone);
        test::putFile(root + QStringLiteral("/work/new-york.ics"), newYork);
        test::putFile(root + QStringLiteral("/home/birthday.ics"), allDay);
        test::putFile(root + QStringLiteral("/home/no-end.ics"), noEnd);
        test::putFile(root + QStringLiteral("/home/calls.ics"), calls);
        // One unreadable file among good ones: its neighbours in the same folder must still be
        // read, and its path must turn up in the skipped notes.
        test::putFile(root + QStringLiteral("/home/broken.ics"), "это не календарь\n\x01\x02");
    }
};

} // namespace

TEST_F(VdirReadTest, ListsFoldersWithTheirTitlesAndLeavesHiddenAndUnsafeOnesOut) {
    test::putFile(root + QStringLiteral("/.hidden/x.ics"), allDay);
    test::putFile(root + QStringLiteral("/evolution/calendar.ics"), allDay);
    // A control character in the name makes this folder unfit for the list.
    QDir().mkpath(root + QStringLiteral("/bad\x01name"));
    QStringList skipped;
    const QList<VdirCalendar> calendars = VdirCalendars::list(root, &skipped);
    QStringList seen;
    // Each line is identifier=title, with a star when the calendar is a single file, as for
    // evolution. Both .hidden and the folder with the control character are missing from the list,
    // yet skipped holds one entry, so one of them is left out without a note.
    for (const VdirCalendar& calendar : calendars)
        seen.append(calendar.identifier + QLatin1Char('=') + calendar.title +
                    (calendar.singleFile ? "*" : ""));
    EXPECT_EQ(seen, (QStringList{"evolution=evolution*", "home=home", "work=Работа"}));
    EXPECT_EQ(skipped.size(), 1);
}

// The same instants are checked in two zones. Office/Kaliningrad is at +02:00, so its 09:00 is
// 07:00 UTC, shown as 10:00 in Moscow and 12:00 in Yekaterinburg. The 24 November case lies before
// the first instance of the series and must be empty.
TEST_F(VdirReadTest, DaysGiveTheirExactEventsInMoscowAndYekaterinburg) {
    const struct {
        const char* zone;
        QDate day;
        QStringList events;
    } cases[] = {
        // The broken file is skipped; the all-day event never shows; the New York evening lands
        // on Moscow's next morning.
        {"Europe/Moscow",
         QDate(2026, 12, 8),
         {"07:00 Нью-Йорк 45", "10:00 Созвон с Калининградом 60", "10:00 Планёрка 30",
          "11:00 Без названия 60", "15:00 Без конца 5"}},
        {"Asia/Yekaterinburg",
         QDate(2026, 12, 8),
         {"09:00 Нью-Йорк 45", "12:00 Созвон с Калининградом 60", "12:00 Планёрка 30",
          "13:00 Без названия 60", "15:00 Без конца 5"}},
        {"Europe/Moscow", QDate(2026, 12, 1), {"10:00 Планёрка 30"}},
        // Excluded, then moved to the next day.
        {"Europe/Moscow", QDate(2026, 12, 15), {}},
        {"Europe/Moscow", QDate(2026, 12, 22), {}},
        {"Europe/Moscow", QDate(2026, 12, 23), {"12:00 Планёрка (перенесена) 60"}},
        {"Europe/Moscow", QDate(2026, 12, 29), {"10:00 Планёрка 30"}},
        {"Europe/Moscow", QDate(2026, 11, 24), {}},
    };
    for (const auto& item : cases) {
        // Has to exist before readDay, which takes its midnights from the local zone. It lives for
        // one pass of the loop.
        test::PinnedZone zone(item.zone);
        const VdirRead read = readDay(root, item.day);
        EXPECT_EQ(summary(read), item.events)
            << item.zone << " " << item.day.toString(Qt::ISODate).toStdString();
        // The note is expected for each day in the table, also for those with no events at all.
        EXPECT_TRUE(test::said(read.skipped).contains(QStringLiteral("home/broken.ics")));
    }
}

TEST_F(VdirReadTest, EventsCarryIdsGuestsCallsAndTheOwnMark) {
    test::PinnedZone zone("Europe/Moscow");
    const VdirRead read = readDay(root, QDate(2026, 12, 8));
    // Works because the titles on this day are all different. A missing title would give a default
    // event here, so the id checks would fail instead of crashing.
    std::map<QString, SystemEvent> byTitle;
    for (const SystemEvent& event : read.events)
        byTitle[event.title] = event;
    // An instance of a series carries its start in UTC after the folder and UID, 10:00 in Moscow
    // being 07:00Z, which keeps the weeks apart. A single event has no such suffix.
    EXPECT_EQ(byTitle[QStringLiteral("Планёрка")].id, QStringLiteral("work/weekly-1/20261208T070000Z"));
    EXPECT_EQ(byTitle[QStringLiteral("Нью-Йорк")].id, QStringLiteral("work/new-york"));
    EXPECT_EQ(byTitle[QStringLiteral("Без конца")].guests, 3);
    EXPECT_EQ(byTitle[QStringLiteral("Без названия")].call, QStringLiteral("Zoom"));
    EXPECT_EQ(byTitle[QStringLiteral("Без конца")].call, std::nullopt);

    // The mark is the whole closing phrase in its exact case. An empty title between the quotes
    // and a trailing escaped newline are accepted; just mentioning the name is not enough.
    const struct {
        const char* notes;
        bool mine;
    } marks[] = {
        {"Задача из разбора встречи «Планёрка». Поставлена в SORVEL.", true},
        {"Задача из разбора встречи «». Поставлена в SORVEL.\\n", true},
        {"Обсудить SORVEL с командой", false},
        {"поставлена в sorvel.", false},
    };
    for (const auto& item : marks) {
        const QByteArray text =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:m\r\nDTSTART:20261208T080000Z\r\n"
            "DESCRIPTION:" +
            QByteArray(item.notes) + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        const QList<SystemEvent> events = VdirCalendars::parse(
            text, QStringLiteral("x"), QDate(2026, 12, 8).startOfDay(), QDate(2026, 12, 9).startOfDay());
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].fromSorvel, item.mine) << item.notes;
    }
}

TEST_F(VdirReadTest, ASeriesKeepsItsWallClockOverTheDaylightSavingDayInBerlin) {
    test::PinnedZone zone("Europe/Berlin");
    test::putFile(root + QStringLiteral("/work/sunday.ics"), R"(BEGIN:VCALENDAR
VERSION:2.0
BEGIN:VEVENT
UID:sunday
DTSTART;TZID=Europe/Berlin:20260301T100000
DTEND;TZID=Europe/Berlin:20260301T110000
RRULE:FREQ=WEEKLY;BYDAY=SU
SUMMARY:Воскресный созвон
END:VEVENT
BEGIN:VEVENT
UID:late
DTSTART:20260329T233000
DTEND:20260330T003000
SUMMARY:Поздно
END:VEVENT
BEGIN:VEVENT
UID:next
DTSTART:20260330T003000
DTEND:20260330T010000
SUMMARY:Уже завтра
END:VEVENT
END:VCALENDAR
)");
    // The day the clocks go forward has 23 hours; the 10:00 instance is 08:00 UTC there.
    const QDate day(2026, 3, 29);
    // The 00:30 event of 30 March depends on this: a window of a full 24 hours would run until
    // 01:00 that day and pull it in.
    EXPECT_EQ(day.startOfDay().secsTo(day.addDays(1).startOfDay()), 23 * 3600);
    const VdirRead read = readDay(root, day);
    // The 23:30 event ends after midnight but keeps its full 60 minutes; it is not cut at the end
    // of the day.
    EXPECT_EQ(summary(read), (QStringList{"10:00 Воскресный созвон 60", "23:30 Поздно 60"}));
    // The series began in winter time, when 10:00 was 09:00 UTC. Repeating it in UTC steps would
    // put this instance at 11:00 local time.
    EXPECT_EQ(read.events[0].id, QStringLiteral("work/sunday/20260329T080000Z"));
}

TEST_F(VdirReadTest, AnUnsafeUidIsSkippedAndSaidSo) {
    QList<ReadNote> skipped;
    // The two literals join into the UID "../../etc". The start lies inside the window asked for,
    // so the empty result can only come from the UID.
    const QByteArray text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:../../"
                            "etc\r\nDTSTART:20261208T080000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    EXPECT_TRUE(VdirCalendars::parse(text, QStringLiteral("x"), QDate(2026, 12, 8).startOfDay(),
                                     QDate(2026, 12, 9).startOfDay(), &skipped, QStringLiteral("x/a.ics"))
                    .isEmpty());
    EXPECT_EQ(skipped.size(), 1);
    // One name for each reason to refuse: a path separator, the parent folder, a control character
    // and an empty name.
    for (const char* name : {"a/b", "..", "tab\there", ""})
        EXPECT_FALSE(VdirCalendars::safeName(QString::fromUtf8(name)));
    EXPECT_TRUE(VdirCalendars::safeName(QStringLiteral("sorvel-task-1001-42")));
}

TEST_F(VdirReadTest, AFileChangedSinceTheLastReadIsReadAgainForAnyDay) {
    test::PinnedZone zone("Europe/Moscow");
    const QString file = root + QStringLiteral("/home/no-end.ics");
    // This read comes before the change on purpose, so that anything remembered from the old
    // contents would show up in the reads below.
    EXPECT_TRUE(summary(readDay(root, QDate(2026, 12, 20))).isEmpty());
    QByteArray moved = noEnd;
    // The new title is longer than the old one, so the file differs in size and not only in its
    // modification time.
    moved.replace("DTSTART:20261208T150000", "DTSTART:20261220T160000");
    moved.replace("SUMMARY:Без конца", "SUMMARY:Перенесли на двадцатое");
    test::putFile(file, moved);
    EXPECT_EQ(summary(readDay(root, QDate(2026, 12, 20))), QStringList{"16:00 Перенесли на двадцатое 5"});
    // The old day must lose the event as well, or a stale copy could remain next to the new one.
    EXPECT_TRUE(summary(readDay(root, QDate(2026, 12, 8))).join(' ').indexOf(QStringLiteral("Без конца")) <
                0);
}
