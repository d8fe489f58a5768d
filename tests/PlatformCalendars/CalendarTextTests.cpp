/*
 * Checks the plain-text helpers the calendar sources rely on: recognising a call service, clock
 * texts and lengths, iCalendar escaping and folding, and the JSON form of a calendar list. Inputs
 * are literals compared with exact results, so no files or network are needed. The clock test pins
 * the zone to Moscow, since its expected hours are local.
 */
#include "CalendarFiles.h"
#include "Platform/Calendars/ICalendarText.h"
#include "Platform/Calendars/RemoteCalendar.h"
#include "Platform/Calendars/SystemEvent.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace sorvel::platform;

TEST(SystemEventTest, CallServiceFollowsTheTableOrderNotThePlaceInTheText) {
    // The first row names Google Meet earlier in the text, yet Zoom wins. The upper-case Cyrillic
    // host needs case-insensitive matching beyond ASCII. "project.meeting" contains the letters
    // "t.me", so a bare substring search for that host would wrongly answer Telegram.
    const struct {
        const char* text;
        std::optional<QString> answer;
    } cases[] = {
        {"https://meet.google.com/abc https://us02web.zoom.us/j/1", QStringLiteral("Zoom")},
        {"HTTPS://ZOOM.US/J/1", QStringLiteral("Zoom")},
        {"meet.google.com/xyz", QStringLiteral("Google Meet")},
        {"https://telemost.yandex.ru/j/1", QStringLiteral("Телемост")},
        {"teams.microsoft.com/l/meetup", QStringLiteral("Teams")},
        {"https://t.me/joinchat", QStringLiteral("Telegram")},
        {"events.webinar.ru/1", QStringLiteral("Вебинар")},
        {"https://ТОЛК.КОНТУР.РУ/room", QStringLiteral("Толк")},
        {"https://talk.kontur.ru/room", QStringLiteral("Толк")},
        {"whereby.com/team", QStringLiteral("Whereby")},
        {"Переговорка 3, project.meeting", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& item : cases)
        EXPECT_EQ(SystemEvent::callService(QString::fromUtf8(item.text)), item.answer) << item.text;
}

TEST(SystemEventTest, ClockAndMinutes) {
    sorvel::test::PinnedZone zone("Europe/Moscow");
    const QDateTime evening(QDate(2026, 12, 8), QTime(21, 5));
    EXPECT_EQ(SystemEvent::clock(evening), QStringLiteral("21:05"));
    // 06:00 UTC is 09:00 in Moscow: the time is converted to the local zone before it is
    // formatted.
    EXPECT_EQ(SystemEvent::clock(QDateTime(QDate(2026, 12, 8), QTime(6, 0), QTimeZone::utc())),
              QStringLiteral("09:00"));

    // Whole minutes with a floor of five: 90 seconds is one minute and becomes 5, an end before
    // the start also gives 5, and 5459 seconds gives 90 because the odd 59 are dropped.
    const struct {
        qint64 seconds;
        int minutes;
    } lengths[] = {{0, 5}, {90, 5}, {30 * 60, 30}, {-600, 5}, {90 * 60 + 59, 90}};
    for (const auto& item : lengths)
        EXPECT_EQ(SystemEvent::minutesBetween(evening, evening.addSecs(item.seconds)), item.minutes)
            << item.seconds;

    SystemEvent a{QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("10:00"), evening, 30, 0, false,
                  std::nullopt};
    SystemEvent b = a;
    b.call = QStringLiteral("Zoom");
    EXPECT_NE(a, b);
    // Back to an equal copy, so the next inequality can come from fromSorvel alone.
    b = a;
    b.fromSorvel = true;
    EXPECT_NE(a, b);
}

TEST(ICalendarTextTest, EscapesBreaksAndFoldsOnCharacterBoundaries) {
    // CRLF yields a single \n escape, as do a lone CR and a lone LF. Backslashes in the input are
    // doubled, but those added before ; and , are not.
    EXPECT_EQ(ICalendarText::escaped(QStringLiteral("a\\b;c,d\r\ne\rf\ng")),
              QStringLiteral("a\\\\b\\;c\\,d\\ne\\nf\\ng"));

    // 40 Cyrillic letters are 80 octets: the first line stops at 74 (a letter never split at 75).
    const QString line = QStringLiteral("SUMMARY:") + QString(40, QChar(0x0436));
    const QByteArray folded = ICalendarText::folded(line);
    // Dropping the final CRLF keeps split() from yielding an empty third piece; the first piece
    // still ends in its CR.
    const QList<QByteArray> lines = folded.chopped(2).split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 8 + 66 + 1); // "SUMMARY:" + 33 letters + CR
    EXPECT_TRUE(lines[1].startsWith(' '));
    // The limit of 75 octets counts the leading space of a continuation but not the line break.
    for (const QByteArray& physical : lines)
        EXPECT_LE(physical.chopped(physical.endsWith('\r') ? 1 : 0).size(), 75);
    QByteArray unfolded = folded;
    unfolded.replace("\r\n ", "");
    EXPECT_EQ(QString::fromUtf8(unfolded.chopped(2)), line);
    // A line short enough not to fold still gets its CRLF.
    EXPECT_EQ(ICalendarText::folded(QStringLiteral("VERSION:2.0")), QByteArray("VERSION:2.0\r\n"));
}

TEST(RemoteCalendarTest, ListRoundTripsAndAnyBadObjectSpoilsTheWhole) {
    const QList<RemoteCalendar> list{{QStringLiteral("/cal/a/"), QStringLiteral("Мои встречи"), true},
                                     {QStringLiteral("/cal/b/"), QStringLiteral("Команда"), false}};
    EXPECT_EQ(RemoteCalendar::decode(RemoteCalendar::encode(list)), list);
    // The second object lacks "primary", so there is no result at all rather than a list holding
    // just the first.
    EXPECT_FALSE(RemoteCalendar::decode(R"([{"id":"a","title":"A","primary":true},{"id":"b","title":"B"}])"));
    EXPECT_FALSE(RemoteCalendar::decode("{}"));
    // An empty array is a valid list of no calendars, distinct from the failure an object in its
    // place gives.
    EXPECT_EQ(RemoteCalendar::decode("[]"), QList<RemoteCalendar>{});
}
