// The reader's bounds: real series give exactly what an unbounded walk from their start gives,
// while hostile invitations and files are read in bounded work, cut where a bound says, and the
// cut said once.
#include "CalendarFiles.h"
#include "Platform/Calendars/CalDAVText.h"
#include "Platform/Calendars/SystemCalendars.h"
#include "Platform/Calendars/VdirCalendars.h"
#include "support/CalendarShapes.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QThread>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <libical/ical.h>
#include <optional>
#include <set>
#include <span>
#include <sys/stat.h>
#include <thread>

using namespace sorvel;
using namespace sorvel::platform;
using namespace std::chrono_literals;
namespace CalendarShapes = sorvel::test::CalendarShapes;

namespace {

// The start brings its own separator, because it is glued straight to DTSTART: either
// ":20240229T233000Z" or ";TZID=Europe/Moscow:20231231T120000".
QByteArray oneEvent(const QByteArray& start, const QByteArray& length, const QByteArray& rule) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//RU\r\nBEGIN:VEVENT\r\nUID:s\r\n"
           "DTSTAMP:20261101T000000Z\r\nDTSTART" +
           start + "\r\nDURATION:" + length + "\r\nRRULE:" + rule +
           "\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// The starts libical gives walking the rule from DTSTART with no bound at all, that overlap the
// stretch: what the bounded reader must agree with for every real series.
std::set<qint64> walkedFromStart(const QByteArray& text, const QDateTime& from, const QDateTime& to) {
    // The parsed tree belongs to this function and is freed at the end; event and start only point
    // into it. The text must hold an event with DTSTART, DURATION and RRULE, as oneEvent builds
    // it, since none of the lookups is checked for null.
    icalcomponent* root = icalparser_parse_string(text.constData());
    icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
    icalproperty* start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    icaltimetype first = icalproperty_get_dtstart(start);
    icaltimezone* zone = icaltimezone_get_utc_timezone();
    // Three kinds of start are told apart: a TZID picks libical's built-in zone, a trailing Z
    // means UTC, and a start with neither is floating, marked by a null zone and read in the
    // computer's local time.
    if (icalparameter* tzid = icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER))
        zone = icaltimezone_get_builtin_timezone(icalparameter_get_tzid(tzid));
    else if (!icaltime_is_utc(first))
        zone = nullptr;
    const qint64 length = icaldurationtype_as_int(icalcomponent_get_duration(event));
    // A floating time in the gap of a daylight-saving change does not exist and is no instance.
    const auto secondsOf = [&](icaltimetype time) -> std::optional<qint64> {
        if (zone) return qint64(icaltime_as_timet_with_zone(time, zone));
        const QDateTime local(QDate(time.year, time.month, time.day),
                              QTime(time.hour, time.minute, time.second));
        if (!local.isValid()) return std::nullopt;
        return local.toSecsSinceEpoch();
    };
    std::set<qint64> found;
    // Both ends are open to a touch: an instance that begins exactly at `to` or ends exactly at
    // `from` does not overlap. A half hour that begins 30 minutes before the day therefore stays
    // out, while a two-day event begun the day before counts.
    const auto consider = [&](std::optional<qint64> at) {
        if (at && *at < to.toSecsSinceEpoch() && *at + length > from.toSecsSinceEpoch()) found.insert(*at);
    };
    // DTSTART is an instance even where the rule does not produce it: 14 March 2022 is a Monday,
    // yet FREQ=MONTHLY;BYDAY=2TU gives Tuesdays only. Where the rule does produce it, the set
    // keeps it once.
    consider(secondsOf(first));
    first.zone = zone;
    icalrecur_iterator* walk = icalrecur_iterator_new(
        icalproperty_get_rrule(icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)), first);
    // A null time is how libical reports that a COUNT or UNTIL has run out. The four days skipped
    // over are more than the longest length tested, P2D, together with the widest zone offset, so
    // no overlapping instance is lost.
    for (icaltimetype next = icalrecur_iterator_next(walk); !icaltime_is_null_time(next);
         next = icalrecur_iterator_next(walk)) {
        // Far before the stretch in any zone: no conversion needed to know it ends before it.
        if (QDate(next.year, next.month, next.day) < from.date().addDays(-4)) continue;
        const std::optional<qint64> at = secondsOf(next);
        // Starts come in rising order, so the first one at or past the end finishes the walk;
        // without this a rule with neither COUNT nor UNTIL would keep going. A local time that
        // does not exist has no instant and is passed over without ending the walk.
        if (at && *at >= to.toSecsSinceEpoch()) break;
        consider(at);
    }
    icalrecur_iterator_free(walk);
    icalcomponent_free(root);
    return found;
}

// Only the instants matter for the comparison, so two events that begin together count once.
std::set<qint64> starts(const QList<SystemEvent>& events) {
    std::set<qint64> found;
    for (const SystemEvent& event : events)
        found.insert(event.start.toSecsSinceEpoch());
    return found;
}

// Runs the work on a thread of its own and gives its result if it ended within the limit: a limit
// far beyond what the work takes, so only work without a bound can miss it. The work owns what it
// uses, since a work that never ends outlives the test.
template <typename Work>
auto endsWithin(std::chrono::seconds limit, Work work) -> std::optional<decltype(work())> {
    using Result = decltype(work());
    // Shared between this function and the thread, because on a timeout the function returns while
    // the thread may still set its result.
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> ended = promise->get_future();
    // The thread is detached because joining it would wait for the very work the limit is meant to
    // catch. A future from a promise does not block when destroyed, unlike one from std::async, so
    // the timeout returns at once.
    std::thread([promise, work = std::move(work)]() mutable { promise->set_value(work()); }).detach();
    if (ended.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return ended.get();
}

} // namespace

// Each combination is read twice, by the reader under test and by the plain walk above, and only
// the sets of starts are compared. No expected dates are written down, so a rule can be added to
// the list without working out its instances, as long as the plain walk can finish it in
// reasonable time.
TEST(BoundedReadTest, RealSeriesGiveWhatAWalkFromTheirStartGives) {
    // Days of winter, of both daylight-saving changes and a leap day, in a zone that has them.
    test::PinnedZone pinned("America/New_York");
    const QDate days[] = {QDate(2026, 12, 8), QDate(2027, 3, 14), QDate(2027, 11, 7), QDate(2028, 2, 29)};
    const char* starts_[] = {";TZID=America/New_York:20220314T091500", ":20240229T233000Z",
                             ";TZID=Asia/Yekaterinburg:20261201T070000",
                             ";TZID=Europe/Moscow:20231231T120000"};
    // The counted rules are still running on every tested day: 3000 days from March 2022 reach
    // into 2030. The UNTIL falls inside the third day, at 12:00 UTC on 7 November 2027, so that
    // day is cut partway: the Moscow noon start, 09:00 UTC, is still in, while the New York 09:15
    // start, 14:15 UTC, is out.
    const char* rules[] = {
        "FREQ=DAILY",
        "FREQ=DAILY;INTERVAL=3",
        "FREQ=DAILY;BYHOUR=9,13,17;BYMINUTE=0,30",
        "FREQ=DAILY;BYMONTH=2,3,11,12",
        "FREQ=WEEKLY;BYDAY=MO,WE,FR",
        "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,SU",
        "FREQ=WEEKLY;INTERVAL=3",
        "FREQ=WEEKLY;WKST=SU;INTERVAL=2;BYDAY=SU,MO",
        "FREQ=MONTHLY;BYDAY=2TU",
        "FREQ=MONTHLY;BYMONTHDAY=-1",
        "FREQ=MONTHLY;INTERVAL=2;BYMONTHDAY=8,14,29",
        "FREQ=MONTHLY;BYSETPOS=-1;BYDAY=MO,TU,WE,TH,FR",
        "FREQ=YEARLY",
        "FREQ=YEARLY;BYMONTH=12;BYDAY=2TU",
        "FREQ=YEARLY;INTERVAL=2;BYMONTH=3,11;BYMONTHDAY=7,14",
        "FREQ=HOURLY;INTERVAL=5",
        "FREQ=HOURLY;INTERVAL=7;BYDAY=MO,TU,SU",
        "FREQ=MINUTELY;INTERVAL=45",
        "FREQ=MINUTELY;INTERVAL=90;BYHOUR=9,10,11,12,13,14,15,16,17",
        "FREQ=SECONDLY;INTERVAL=3600",
        "FREQ=WEEKLY;COUNT=500;BYDAY=TU",
        "FREQ=DAILY;COUNT=3000",
        "FREQ=DAILY;UNTIL=20271107T120000Z",
    };
    for (const char* rule : rules)
        for (const char* start : starts_)
            for (const char* length : {"PT30M", "P2D"}) {
                const QByteArray text = oneEvent(start, length, rule);
                // Instances of two days reach into the stretch from before it: one day shows that.
                for (const QDate& day : QStringView(QString::fromLatin1(length)) == u"P2D"
                                            ? std::span(days, 1)
                                            : std::span(days)) {
                    const QDateTime from = day.startOfDay();
                    // The next day's start is asked for instead of adding 24 hours, because in New
                    // York 14 March 2027 has 23 hours and 7 November 2027 has 25.
                    const QDateTime to = day.addDays(1).startOfDay();
                    QList<ReadNote> notes;
                    const QList<SystemEvent> read = VdirCalendars::parse(text, QStringLiteral("x"), from, to,
                                                                         &notes, QStringLiteral("x/s.ics"));
                    EXPECT_EQ(starts(read), walkedFromStart(text, from, to))
                        << rule << " from " << start << " for " << length << " on "
                        << day.toString(Qt::ISODate).toStdString();
                    // Agreement on the starts is not enough: a real series must not touch a bound,
                    // so no note may appear.
                    EXPECT_TRUE(notes.isEmpty()) << test::said(notes).toStdString();
                }
            }
}

namespace {

// The body must be empty or end with a line break, since END:VCALENDAR follows it directly.
QByteArray calendarOf(const QByteArray& body) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//RU\r\n" + body + "END:VCALENDAR\r\n";
}

// The lines must end with a line break too, because SUMMARY follows directly. No end or duration
// is added, so unless the lines bring one, the event is a single instant.
QByteArray eventOf(const QByteArray& uid, const QByteArray& lines) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20261101T000000Z\r\n" + lines +
           "SUMMARY:x\r\nEND:VEVENT\r\n";
}

// Calls the builder with 0 to count - 1 in order, so the index can make UIDs or rules distinct.
QByteArray many(int count, const std::function<QByteArray(int)>& one) {
    QByteArray all;
    for (int i = 0; i < count; ++i)
        all += one(i);
    return all;
}

// The invitation that once held a core for minutes: three seconds of every Monday midnight since 1970.
const QByteArray mondayMidnights = calendarOf(eventOf(
    "monday",
    "DTSTART:19700105T000000Z\r\nRRULE:FREQ=SECONDLY;BYSECOND=0,1,2;BYMINUTE=0;BYHOUR=0;BYDAY=MO\r\n"));

// One input with the outcome expected for 7 December 2026.
struct Hostile {
    const char* what;
    QByteArray text;
    // The events of the day, and the lines among the journal's.
    qsizetype events;
    // FILE stands for the calendar's folder and file name, put in by the test. An empty list is a
    // demand as well: the journal must then stay silent.
    QStringList said;
};

// The pipe's path is passed in because it lies in the running test's home. The counted series
// shows where its number comes from: 5 January 1970 to the end of 7 December 2026 is 20791 days,
// or 1796342400 seconds, and one more makes the 1796342401 steps in the message. The rows on line
// length, values and parameters come in pairs around their bounds: one past is refused, while the
// last row holds all three exactly at the bound and must be read without a word.
QList<Hostile> hostileFiles(const QString& pipe) {
    return {
        {"three seconds of every Monday since 1970", mondayMidnights, 3, {}},
        {"a series of every second",
         calendarOf(eventOf("each", "DTSTART:20261201T000000Z\r\nRRULE:FREQ=SECONDLY\r\n")),
         VdirCalendars::instancesPerSeries,
         {"календари: FILE: серия даёт за день больше 300 повторов - показаны первые 300"}},
        {"twenty series of every second",
         calendarOf(many(20,
                         [](int i) {
                             // Different UIDs make these twenty separate series. Each is cut at
                             // 300, which leaves 6000 instances, so the file's own bound of 1000
                             // has to cut again and both lines are expected.
                             return eventOf("each-" + QByteArray::number(i),
                                            "DTSTART:20261201T000000Z\r\nRRULE:FREQ=SECONDLY\r\n");
                         })),
         VdirCalendars::eventsPerFile,
         {"календари: FILE: серия даёт за день больше 300 повторов - показаны первые 300",
          "календари: FILE: больше 1000 событий за день - показаны первые 1000"}},
        {"forty series of every hour's first second since 1970",
         calendarOf(many(40,
                         [](int i) {
                             // Forty series with 24 instances each make 960 events, just under the
                             // 1000 allowed for a file, so nothing is cut or said.
                             return eventOf(
                                 "hourly-" + QByteArray::number(i),
                                 "DTSTART:19700101T000000Z\r\nRRULE:FREQ=SECONDLY;BYSECOND=0;BYMINUTE=0\r\n");
                         })),
         40 * 24,
         {}},
        {"a counted series of seconds since 1970",
         calendarOf(eventOf("counted",
                            "DTSTART:19700105T000000Z\r\nRRULE:FREQ=SECONDLY;COUNT=2000000000;BYDAY=MO\r\n")),
         0,
         {"календари: FILE: серия требует около 1796342401 шагов разбора при пределе 1000000 - не "
          "показана"}},
        {"an event of ten rules",
         calendarOf(
             eventOf("rules", "DTSTART:20261201T090000Z\r\n" + many(10,
                                                                    [](int i) {
                                                                        // Every rule has its own minute, so the four that
                                                                        // are kept give four distinct events, from 09:00 to
                                                                        // 09:03 UTC, and the six left out can be told by the
                                                                        // count.
                                                                        return "RRULE:FREQ=DAILY;BYMINUTE=" +
                                                                               QByteArray::number(i) + "\r\n";
                                                                    }))),
         VdirCalendars::rulesPerEvent,
         {"календари: FILE: у события 10 правил повторения при пределе 4 - 6 не учтены"}},
        {"a zone that changes every second",
         calendarOf("BEGIN:VTIMEZONE\r\nTZID:Office/Ticking\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                    "RRULE:FREQ=SECONDLY\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:"
                    "VTIMEZONE\r\n" +
                    eventOf("ticking", "DTSTART;TZID=Office/Ticking:20261207T100000\r\n")),
         1,
         {"календари: FILE: поясов пропущено: 1 (больше 32 в файле или правило перехода чаще раза в "
          "год)"}},
        {"a zone named by a path out of the zone database",
         calendarOf(eventOf("path", "DTSTART;TZID=../../../../../../../.." + QFile::encodeName(pipe) +
                                        ":20261207T100000\r\n")),
         1,
         {}},
        // libical frees a component's children recursively: this deep, the stack overflowed.
        {"components nested six hundred thousand deep",
         calendarOf(QByteArray("BEGIN:X-DEEP\r\n").repeated(600000) +
                    QByteArray("END:X-DEEP\r\n").repeated(600000)),
         0,
         {"календари: FILE: вложенность глубже 16 - не прочитан"}},
        // libical reads a line, and a property's values and parameters, in time that grows with
        // their square: these took a minute each.
        {"a description of sixteen MiB on one line",
         calendarOf(eventOf("long", "DTSTART:20261207T100000Z\r\n" +
                                        CalendarShapes::description(VdirCalendars::fileBytes - 1024))),
         0,
         {"календари: FILE: строка длиннее 65536 байт - не прочитан"}},
        {"an EXDATE of a million values",
         calendarOf(eventOf("exdates", "DTSTART:20261207T100000Z\r\nRRULE:FREQ=DAILY\r\n" +
                                           CalendarShapes::dates("EXDATE", 1000000))),
         0,
         {"календари: FILE: строка длиннее 65536 байт - не прочитан"}},
        {"an RDATE of a million values",
         calendarOf(
             eventOf("rdates", "DTSTART:20261207T100000Z\r\n" + CalendarShapes::dates("RDATE", 1000000))),
         0,
         {"календари: FILE: строка длиннее 65536 байт - не прочитан"}},
        {"an attendee of 2.8 million parameters",
         calendarOf(eventOf("crowd", "DTSTART:20261207T100000Z\r\n" + CalendarShapes::attendee(2800000))),
         0,
         {"календари: FILE: строка длиннее 65536 байт - не прочитан"}},
        {"a folded description one byte past its bound",
         calendarOf(eventOf("folded", "DTSTART:20261207T100000Z\r\n" +
                                          CalendarShapes::foldedDescription(VdirCalendars::lineBytes + 1))),
         0,
         {"календари: FILE: строка длиннее 65536 байт - не прочитан"}},
        {"an EXDATE of one value past its bound",
         calendarOf(
             eventOf("exdates", "DTSTART:20261207T100000Z\r\nRRULE:FREQ=DAILY\r\n" +
                                    CalendarShapes::dates("EXDATE", VdirCalendars::valuesPerProperty + 1))),
         0,
         {"календари: FILE: у свойства больше 1000 значений - не прочитан"}},
        {"an attendee of one parameter past its bound",
         calendarOf(eventOf("crowd", "DTSTART:20261207T100000Z\r\n" +
                                         CalendarShapes::attendee(VdirCalendars::parametersPerProperty + 1))),
         0,
         {"календари: FILE: у свойства больше 1000 параметров - не прочитан"}},
        {"a description, a list of dates and an attendee at their bounds",
         calendarOf(eventOf("full", "DTSTART:20261207T100000Z\r\n" +
                                        CalendarShapes::foldedDescription(VdirCalendars::lineBytes) +
                                        CalendarShapes::dates("EXDATE", VdirCalendars::valuesPerProperty) +
                                        CalendarShapes::attendee(VdirCalendars::parametersPerProperty))),
         1,
         {}},
    };
}

} // namespace

// Every file is read twice over: first directly under a time limit, then through SystemCalendars,
// which must find the same events and write the expected lines to its journal.
TEST(BoundedReadTest, HostileFilesAreReadInBoundedWorkCutWhereABoundSaysAndSaidOnce) {
    test::TestHome home;
    // The day's borders are local, so the zone decides which instances fall in it: midnight UTC on
    // Monday is 03:00 in Moscow, still the same Monday.
    test::PinnedZone zone("Europe/Moscow");
    const QString root = home.dataHome() + QStringLiteral("/calendars");
    // A pipe nobody writes to: opening it for reading would wait for good.
    const QString pipe = home.path() + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QDate monday(2026, 12, 7);
    int made = 0;
    for (const Hostile& item : hostileFiles(pipe)) {
        SCOPED_TRACE(item.what);
        // Clearing the folder leaves one file per case, so the event count belongs to it alone.
        // The numbered folder also gives each case a path that no earlier one used.
        QDir(root).removeRecursively();
        const QString folder = QStringLiteral("case-%1").arg(++made);
        test::putFile(root + QLatin1Char('/') + folder + QStringLiteral("/hostile.ics"), item.text, false);
        // The root and the day are captured by value, because the thread may still be running
        // after this test has returned.
        const std::optional<VdirRead> read = endsWithin(30s, [root, monday] {
            return VdirCalendars::read(VdirCalendars::list(root), monday.startOfDay(),
                                       monday.addDays(1).startOfDay());
        });
        // This has to stop the test, as the lines below use the result.
        ASSERT_TRUE(read) << "the read never ended";
        EXPECT_EQ(read->events.size(), item.events);
        for (const SystemEvent& event : read->events)
            EXPECT_EQ(event.start.date(), monday);

        // Two looks at the day through the computer's calendars: the second says nothing new.
        SystemCalendars calendars;
        QStringList journal;
        calendars.setJournal([&](const QString& line) { journal.append(line); });
        calendars.refresh();
        // Compares whole events in their order, so both ways of reading must agree on more than
        // the count.
        EXPECT_EQ(test::runTask(calendars.events(monday.startOfDay())), read->events);
        // A copy taken between the two looks: the second must return the same events and leave the
        // journal exactly as it was.
        const QStringList told = journal;
        EXPECT_EQ(test::runTask(calendars.events(monday.startOfDay())), read->events);
        EXPECT_EQ(journal, told);
        for (QString line : item.said) {
            // Changes the loop's own copy, so the expected lines keep their FILE mark.
            line.replace(QStringLiteral("FILE"), folder + QStringLiteral("/hostile.ics"));
            EXPECT_TRUE(journal.contains(line)) << line.toStdString() << "\n"
                                                << journal.join('\n').toStdString();
        }
        if (item.said.isEmpty()) {
            EXPECT_TRUE(journal.isEmpty()) << journal.join('\n').toStdString();
        }
    }
}

namespace {

// A clock that is a second later each time it is asked, or one that never moves.
ReadBudget::Clock ticking() {
    return [start = std::chrono::steady_clock::now(), asked = std::make_shared<int>(0)] {
        return start + std::chrono::seconds(++*asked);
    };
}

// No time passes by this clock, so a budget measured with it cannot run out.
ReadBudget::Clock frozen() {
    return [start = std::chrono::steady_clock::now()] { return start; };
}

} // namespace

// The invented clock makes the cut independent of the machine's speed: at one second per question,
// the 3000 ms are used up after a few pieces of the large file.
TEST(BoundedReadTest, AFileWhoseReadingOutlastsItsBudgetIsCutOnTheWayAndTheNextFileIsRead) {
    test::TestHome home;
    test::PinnedZone zone("Europe/Moscow");
    const QString root = home.dataHome() + QStringLiteral("/calendars");
    // Two MiB of the day's events, each a second of the clock for every 64 KiB libical is given,
    // and after it a calendar of one.
    test::putFile(root + QStringLiteral("/big/day.ics"),
                  calendarOf(many(4000,
                                  [](int i) {
                                      return eventOf("e-" + QByteArray::number(i),
                                                     "DTSTART:20261207T100000Z\r\n" +
                                                         CalendarShapes::description(400));
                                  })),
                  false);
    test::putFile(root + QStringLiteral("/small/one.ics"),
                  calendarOf(eventOf("one", "DTSTART:20261207T120000Z\r\n")), false);
    const QDate monday(2026, 12, 7);
    const VdirRead read = VdirCalendars::read(VdirCalendars::list(root), monday.startOfDay(),
                                              monday.addDays(1).startOfDay(), ticking());
    // The one event is the small file's: the file that was cut gives no event at all, and its
    // used-up budget does not carry over to the next file.
    ASSERT_EQ(read.events.size(), 1);
    EXPECT_EQ(read.events[0].id, QStringLiteral("small/one"));
    EXPECT_EQ(test::said(read.skipped),
              QStringLiteral("календари: big/day.ics: разбор дольше 3000 мс - остальное не показано"));
}

TEST(BoundedReadTest, AFileOfLinesEndedByReturnsAloneIsReadInWorkThatGrowsWithItsSize) {
    test::TestHome home;
    test::PinnedZone zone("Europe/Moscow");
    const QString root = home.dataHome() + QStringLiteral("/calendars");
    // libical looked for a line feed to the end of such a text for every piece of it that it read,
    // a minute for this one.
    const QByteArray notes = many(int((VdirCalendars::fileBytes - 1024) / 79),
                                  [](int) { return "X-NOTE:" + QByteArray(70, 'a') + "\r\n"; });
    test::putFile(
        root + QStringLiteral("/old/mac.ics"),
        CalendarShapes::returnsOnly(calendarOf(eventOf("mac", "DTSTART:20261207T100000Z\r\n" + notes))),
        false);
    const QDate monday(2026, 12, 7);
    // The budget never runs out here: what this shows is the work itself.
    const std::optional<VdirRead> read = endsWithin(30s, [root, monday] {
        // With the budget's clock standing still, only the 30 s of real time can fail this read.
        return VdirCalendars::read(VdirCalendars::list(root), monday.startOfDay(),
                                   monday.addDays(1).startOfDay(), frozen());
    });
    ASSERT_TRUE(read) << "the read never ended";
    ASSERT_EQ(read->events.size(), 1);
    EXPECT_EQ(read->events[0].id, QStringLiteral("old/mac"));
    // The file must be read whole, so no bound may have left a note.
    EXPECT_TRUE(read->skipped.isEmpty()) << test::said(read->skipped).toStdString();
}

// One good calendar lies among three entries that only look like calendars by their suffix; each
// of those must be passed over and named, without stopping the others from being read.
TEST(BoundedReadTest, FilesThatAreNoCalendarFilesAreLeftUnreadAndSaidSo) {
    test::TestHome home;
    test::PinnedZone zone("Europe/Moscow");
    const QString root = home.dataHome() + QStringLiteral("/calendars");
    const QString folder = root + QStringLiteral("/planted");
    test::putFile(folder + QStringLiteral("/good.ics"), mondayMidnights, false);
    const QString pipe = home.path() + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Reached through a link, the pipe has a calendar's name; an ordinary open for reading would
    // wait for a writer that does not exist.
    ASSERT_TRUE(QFile::link(pipe, folder + QStringLiteral("/pipe.ics")));
    // This device gives bytes without end, so reading until the end of the file would not finish.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/zero.ics")));
    QFile big(folder + QStringLiteral("/big.ics"));
    // Resizing sets the length without writing the content; one byte over the bound is enough to
    // be refused, hence 16777217 against 16777216 in the message.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(VdirCalendars::fileBytes + 1));
    big.close();

    const QDate monday(2026, 12, 7);
    const std::optional<VdirRead> read = endsWithin(60s, [root, monday] {
        return VdirCalendars::read(VdirCalendars::list(root), monday.startOfDay(),
                                   monday.addDays(1).startOfDay());
    });
    ASSERT_TRUE(read) << "the read never ended";
    // The one real calendar file still counts.
    EXPECT_EQ(read->events.size(), 3);
    const QString said = test::said(read->skipped);
    // Each line is looked for on its own, so the order in which the folder's entries are visited
    // does not matter.
    for (const QString& line :
         {QStringLiteral("календари: не открылся файл planted/pipe.ics"),
          QStringLiteral("календари: не открылся файл planted/zero.ics"),
          QStringLiteral(
              "календари: planted/big.ics: весит 16777217 байт при пределе 16777216 - не прочитан")})
        EXPECT_TRUE(said.contains(line)) << line.toStdString() << "\n" << said.toStdString();
}
