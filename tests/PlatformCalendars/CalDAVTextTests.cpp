/*
 * Checks the CalDAV text layer on fixed strings, with no server involved: the request bodies it
 * builds, the calendars it picks from a discovery answer and the events it reads from a query
 * answer. Inputs are literal XML or a fixed time window handed to CalDAVText's static functions.
 * Where expected clock texts depend on local time, PinnedZone sets the process's zone first.
 */
#include "CalendarFiles.h"
#include "Platform/Calendars/CalDAVText.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::platform;

TEST(CalDAVTextTest, BodiesAreTheFixedTexts) {
    EXPECT_EQ(CalDAVText::propfindBody(),
              QStringLiteral("<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">\n"
                             "  <d:prop><d:resourcetype/><d:displayname/></d:prop>\n</d:propfind>"));
    const QDateTime from(QDate(2026, 12, 7), QTime(21, 0), QTimeZone::utc());
    const QString body = CalDAVText::calendarQueryBody(from, from.addDays(1));
    // Counting the breaks pins the layout: an element added on a line of its own fails here even
    // while the two checks below still pass.
    EXPECT_EQ(body.count(QLatin1Char('\n')), 9);
    // The same window has to stand in both elements: time-range selects the events, expand has the
    // server unroll a series into its occurrences within those bounds.
    EXPECT_TRUE(body.contains(
        QStringLiteral("        <c:time-range start=\"20261207T210000Z\" end=\"20261208T210000Z\"/>\n")));
    EXPECT_TRUE(
        body.contains(QStringLiteral("<c:expand start=\"20261207T210000Z\" end=\"20261208T210000Z\"/>")));
}

TEST(CalDAVTextTest, DiscoveryKeepsCalendarsOfThisServerOnly) {
    const QString answer = QStringLiteral(R"(<?xml version="1.0"?>
<multistatus xmlns="DAV:">
<response><href>/calendars/anna/</href><propstat><prop><resourcetype><collection/></resourcetype></prop></propstat></response>
<response><href>/calendars/anna/events-1/</href><propstat><prop><resourcetype><collection/><cal:calendar xmlns:cal="urn:ietf:params:xml:ns:caldav"/></resourcetype><displayname>Мои встречи</displayname></prop></propstat></response>
<response><href>/calendars/anna/inbox/</href><propstat><prop><resourcetype><collection/><C:schedule-inbox/></resourcetype></prop></propstat></response>
<response><href>/calendars/anna/team/</href><propstat><prop><resourcetype><C:calendar/></resourcetype></prop></propstat></response>
<response><href>@127.0.0.2/x/</href><propstat><prop><resourcetype><C:calendar/></resourcetype><displayname>Чужой</displayname></prop></propstat></response>
<response><href>//127.0.0.2/x/</href><propstat><prop><resourcetype><C:calendar/></resourcetype><displayname>Чужой</displayname></prop></propstat></response>
<response><href>/calendars/anna/file.ics</href><propstat><prop><resourcetype><C:calendar/></resourcetype></prop></propstat></response>
</multistatus>)");
    const QList<RemoteCalendar> found = CalDAVText::calendars(answer);
    // Answer order is kept, and a calendar with no displayname gets a stock title.
    EXPECT_EQ(found, (QList<RemoteCalendar>{{"/calendars/anna/events-1/", "Мои встречи", false},
                                            {"/calendars/anna/team/", "Календарь", false}}));
    EXPECT_TRUE(CalDAVText::responses(QStringLiteral("<d:response>a</d:response>")).isEmpty());
    // The element is found whatever its prefix, and the spaces around its text are trimmed.
    EXPECT_EQ(CalDAVText::value(QStringLiteral("href"), QStringLiteral("<d:href> /x/ </d:href>")),
              QStringLiteral("/x/"));
}

TEST(CalDAVTextTest, ServerEventsKeepTheirZonesAndSeries) {
    // Must come before startOfDay() below, which reads the local zone.
    test::PinnedZone zone("Asia/Yekaterinburg");
    const QString answer = QStringLiteral(
        "<multistatus xmlns=\"DAV:\"><response><href>/c/a.ics</href><propstat><prop>"
        "<C:calendar-data>BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:series\r\n"
        "DTSTART;TZID=Europe/Moscow:20261201T100000\r\nDTEND;TZID=Europe/Moscow:20261201T110000\r\n"
        "RRULE:FREQ=WEEKLY\r\nSUMMARY:Планёрка &amp; "
        "разбор\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n</C:calendar-data>"
        "</prop></propstat></response><response><href>/c/b.ics</href><propstat><prop><C:calendar-data>"
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:moved\r\nRECURRENCE-ID:20261208T050000Z\r\n"
        "DTSTART:20261208T090000Z\r\nDTEND:20261208T093000Z\r\nSUMMARY:Перенесённый\r\nATTENDEE:mailto:a@"
        "x\r\n"
        "LOCATION:https://telemost.yandex.ru/j/1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
        "</C:calendar-data></prop></propstat></response></multistatus>");
    const QDate day(2026, 12, 8);
    const QList<SystemEvent> events =
        CalDAVText::parse(answer, day.startOfDay(), day.addDays(1).startOfDay());
    ASSERT_EQ(events.size(), 2);
    // The weekly series starts on 1 December at 10:00 Moscow time, so its 8 December occurrence is
    // 07:00 UTC, shown as 12:00 in Yekaterinburg (UTC+5). The id joins the UID and that UTC start,
    // which tells occurrences of one series apart.
    EXPECT_EQ(events[0].id, QStringLiteral("series/20261208T070000Z"));
    EXPECT_EQ(events[0].time, QStringLiteral("12:00"));
    EXPECT_EQ(events[0].title, QStringLiteral("Планёрка & разбор"));
    EXPECT_EQ(events[0].minutes, 60);
    EXPECT_EQ(events[1].time, QStringLiteral("14:00"));
    EXPECT_EQ(events[1].guests, 1);
    EXPECT_EQ(events[1].call, QStringLiteral("Телемост"));
    EXPECT_FALSE(events[1].fromSorvel);
}
