// The task calendar's day model and the rules of its views and new-entry form, as tables: what a
// day holds and which days are busy (records, planned records, tasks, demo on and off, a day
// across a DST change), the counts line, the Russian date forms, the month panel's paging, the
// form's time, lengths, due days and previews, and the planned file beside the tasks.
#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Design/MonthPage.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/RootState/AppState.h"
#include "SorvelProto/Tasks/CalendarDay.h"
#include "SorvelProto/Tasks/CalendarStore.h"
#include "SorvelProto/Tasks/CalendarViews.h"
#include "SorvelProto/Tasks/EntryRules.h"
#include "TasksFixture.h"
#include "support/LibraryTask.h"

#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace sorvel::test {
namespace {

using proto::CalendarDay;
using proto::CalendarStore;
using proto::EntryKind;
using proto::Item;
using proto::ItemKind;
using proto::ProtoTask;
using proto::Voice;
namespace CalendarData = proto::CalendarData;
namespace EntryRules = proto::EntryRules;

Item dayRecord(int id, const QDateTime& date, ItemKind kind = ItemKind::recording) {
    Item item;
    item.id = id;
    item.kind = kind;
    item.date = date;
    item.title = QStringLiteral("r") + QString::number(id);
    return item;
}

ProtoTask dayTask(int id, const QDateTime& day, bool done = false) {
    ProtoTask made;
    made.id = id;
    made.title = QStringLiteral("t") + QString::number(id);
    made.day = day;
    made.done = done;
    made.owner = Voice::me();
    return made;
}

QList<int> dayIds(const QList<Item>& items) {
    QList<int> out;
    for (const Item& item : items) out.append(item.id);
    return out;
}

QList<int> dayIds(const QList<ProtoTask>& tasks) {
    QList<int> out;
    for (const ProtoTask& one : tasks) out.append(one.id);
    return out;
}

class CalendarDayTest : public TasksTest {
protected:
    static QDateTime at(int month, int dayOfMonth, int hour, int minute = 0) {
        return QDateTime(QDate(2026, month, dayOfMonth), QTime(hour, minute));
    }
};

TEST_F(CalendarDayTest, ADayGathersItsRecordsPlannedRecordsAndTasksInSourceOrder) {
    CalendarData::Sources sources;
    sources.items = {dayRecord(1, at(3, 11, 23, 59)), dayRecord(2, at(3, 12, 0, 0)), dayRecord(3, at(3, 11, 8))};
    sources.records = {dayRecord(1002, at(3, 11, 10), ItemKind::note), dayRecord(1003, at(3, 12, 10))};
    sources.tasks = {dayTask(1001, at(3, 11, 15, 30), true), dayTask(1004, at(3, 12, 0)), dayTask(1005, at(3, 11, 0))};

    struct Case {
        const char* name;
        QDateTime asked;
        bool demo;
        QList<int> library, planned, tasks;
    };
    // Today is 11 March: the demo tasks of offset 0 are 1 and 2, of +1 are 3 and 4.
    const Case cases[] = {
        {"23:59 stays on its day", at(3, 11, 0), false, {1, 3}, {1002}, {1001, 1005}},
        {"a moment of the day asks the same day", at(3, 11, 15, 30), false, {1, 3}, {1002}, {1001, 1005}},
        {"00:00 is the next day", at(3, 12, 0), false, {2}, {1003}, {1004}},
        {"demo tasks come first", at(3, 12, 18), true, {2}, {1003}, {3, 4, 1004}},
        {"an empty day", at(3, 20, 0), false, {}, {}, {}},
        {"demo on an empty day", at(3, 14, 0), true, {}, {}, {5}},
    };
    for (const Case& c : cases) {
        sources.demo = c.demo;
        const CalendarDay day = CalendarData::day(c.asked, sources);
        EXPECT_EQ(day.date, c.asked) << c.name << ": the date is the one asked for";
        EXPECT_EQ(dayIds(day.library), c.library) << c.name;
        EXPECT_EQ(dayIds(day.planned), c.planned) << c.name;
        EXPECT_EQ(dayIds(day.tasks), c.tasks) << c.name;
        EXPECT_EQ(day.filled(), !(c.library.isEmpty() && c.planned.isEmpty() && c.tasks.isEmpty())) << c.name;
    }
}

TEST_F(CalendarDayTest, BusyDaysAreStartsOfEveryDayThatHoldsAnything) {
    CalendarData::Sources sources;
    EXPECT_TRUE(CalendarData::busyDates(sources).isEmpty()) << "nothing anywhere";

    sources.items = {dayRecord(1, at(3, 2, 23, 59)), dayRecord(2, at(3, 3, 0, 0))};
    sources.records = {dayRecord(1002, at(4, 30, 10))};
    sources.tasks = {dayTask(1001, at(2, 1, 16), true)};
    const QSet<QDateTime> off = CalendarData::busyDates(sources);
    EXPECT_EQ(off, (QSet<QDateTime>{day(2026, 3, 2), day(2026, 3, 3), day(2026, 4, 30), day(2026, 2, 1)}))
        << "a done task's day is busy too";

    sources.demo = true;
    const QSet<QDateTime> on = CalendarData::busyDates(sources);
    // Offsets −3, −2, 0, +1, +3, +4, +5, +6, +7 from 11 March.
    for (const int dayOfMonth : {8, 9, 11, 12, 14, 15, 16, 17, 18})
        EXPECT_TRUE(on.contains(day(2026, 3, dayOfMonth))) << "demo day " << dayOfMonth;
    EXPECT_EQ(on.size(), off.size() + 9);
    EXPECT_FALSE(on.contains(day(2026, 3, 10)));
}

// The calendar's views build their days again when a record changes what they show, and not at
// each step of a record's processing, which changes only its badge.
TEST_F(CalendarDayTest, TheViewsRiseForWhatTheyShowAndNotForAStepOfProcessing) {
    proto::Library& library = proto::Library::shared();
    library.reopen();
    library.hideIntroduction();
    const QString audio = home.path() + QStringLiteral("/mixed.m4a");
    write(audio, "not really audio");
    proto::CalendarViews& views = proto::CalendarViews::shared();
    int id = 0;
    QUuid attempt;
    const auto step = [&](proto::ProcessingPhase phase, double progress) {
        proto::RecordProcessingState state = *library.processingState(id);
        state.phase = phase;
        state.progress = progress;
        sorvel::test::written(library.updateProcessing(state, id, attempt));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool rises;
    };
    const std::vector<Case> cases{
        {"a new record",
         [&] {
             id = sorvel::test::written(library.beginProcessing(
                 proto::ProcessingIdentity::recording(QStringLiteral("S-calendar")),
                 QStringLiteral("Планёрка"), now.addSecs(-600), 65, audio, QStringLiteral("linux"), {}, {}));
             attempt = *library.processingState(id)->attemptID;
         },
         true},
        {"a step of progress", [&] { step(proto::ProcessingPhase::transcribing, 0.4); }, false},
        {"another step", [&] { step(proto::ProcessingPhase::transcribing, 0.8); }, false},
        {"the next phase", [&] { step(proto::ProcessingPhase::finalizing, 0); }, false},
        {"the transcript with its voices",
         [&] {
             const QList<proto::Turn> turns{
                 {proto::freshID(), Voice::me(), Voice::me().name, std::nullopt, QStringLiteral("Начнём"), QStringLiteral("00:00")},
                 {proto::freshID(), anna, anna.name, std::nullopt, QStringLiteral("Давайте"), QStringLiteral("00:05")}};
             sorvel::test::written(library.completeProcessing(id, attempt, turns, {}));
         },
         true},
        {"a rename", [&] { library.rename(id, QStringLiteral("Планёрка по смете")); }, true},
        {"a removal", [&] { library.remove(id); }, true},
    };
    for (const Case& c : cases) {
        const int before = views.revision();
        c.change();
        EXPECT_EQ(views.revision() > before, c.rises) << c.name;
    }
}

// The shared day model reads an index it makes once, not the whole library at every day it is
// asked for: after each change of the library or the task store it answers as the sources do now.
TEST_F(CalendarDayTest, TheSharedDayFollowsEveryChangeOfTheLibraryAndTheTasks) {
    proto::Library& library = proto::Library::shared();
    library.reopen();
    library.hideIntroduction();
    CalendarStore::shared().reopen();
    const QString audio = home.path() + QStringLiteral("/mixed.m4a");
    write(audio, "not really audio");
    const QDateTime today = now.addSecs(-600);
    int id = 0;
    const auto record = [&](const QDateTime& when) {
        id = sorvel::test::written(library.beginProcessing(
            proto::ProcessingIdentity::recording(QStringLiteral("S-%1").arg(when.toSecsSinceEpoch())),
            QStringLiteral("Планёрка"), when, 65, audio, QStringLiteral("linux"), {}, {}));
    };
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"nothing yet", [] {}},
        {"a record today", [&] { record(today); }},
        {"another on the day before", [&] { record(today.addDays(-1)); }},
        {"a rename", [&] { library.rename(id, QStringLiteral("Планёрка по смете")); }},
        {"a task today", [&] { CalendarStore::shared().addTask(QStringLiteral("Смета"), today, Voice::me(), {}); }},
        {"a planned meeting tomorrow",
         [&] { CalendarStore::shared().addMeeting(QStringLiteral("Ретро"), today.addDays(1), QStringLiteral("10:00"), QStringLiteral("30 мин")); }},
        {"a removal", [&] { library.remove(id); }},
        {"the library read again", [&] { library.reopen(); }},
    };
    for (const Case& c : cases) {
        c.change();
        for (const int offset : {-1, 0, 1}) {
            const QDateTime asked = today.addDays(offset);
            const CalendarDay shared = CalendarData::day(asked);
            const CalendarDay read = CalendarData::day(asked, CalendarData::Sources::shared());
            EXPECT_EQ(dayIds(shared.library), dayIds(read.library)) << c.name << ", day " << offset;
            EXPECT_EQ(dayIds(shared.planned), dayIds(read.planned)) << c.name << ", day " << offset;
            EXPECT_EQ(dayIds(shared.tasks), dayIds(read.tasks)) << c.name << ", day " << offset;
            QStringList titles, readTitles;
            for (const Item& item : shared.library) titles.append(item.title);
            for (const Item& item : read.library) readTitles.append(item.title);
            EXPECT_EQ(titles, readTitles) << c.name << ", day " << offset;
        }
        EXPECT_EQ(CalendarData::busyDates(), CalendarData::busyDates(CalendarData::Sources::shared())) << c.name;
    }
}

TEST_F(CalendarDayTest, DaysAcrossADaylightSavingChangeInBerlin) {
    zone.set("TZ", "Europe/Berlin");
    ::tzset();
    // Clocks go forward on 29 March 2026 (02:00 → 03:00) and back on 25 October (03:00 → 02:00).
    CalendarData::Sources sources;
    sources.items = {dayRecord(1, QDateTime(QDate(2026, 3, 29), QTime(0, 30))), dayRecord(2, QDateTime(QDate(2026, 3, 29), QTime(23, 30))),
                     dayRecord(3, QDateTime(QDate(2026, 10, 25), QTime(2, 30))), dayRecord(4, QDateTime(QDate(2026, 10, 25), QTime(23, 59)))};
    sources.tasks = {dayTask(1001, QDateTime(QDate(2026, 3, 30), QTime(0, 0)))};
    EXPECT_EQ(dayIds(CalendarData::day(QDate(2026, 3, 29).startOfDay(), sources).library), (QList<int>{1, 2}))
        << "a 23-hour day keeps both ends";
    EXPECT_EQ(dayIds(CalendarData::day(QDate(2026, 3, 30).startOfDay(), sources).tasks), (QList<int>{1001}));
    EXPECT_EQ(dayIds(CalendarData::day(QDate(2026, 10, 25).startOfDay(), sources).library), (QList<int>{3, 4}))
        << "a 25-hour day keeps both ends";
    EXPECT_EQ(CalendarData::busyDates(sources),
              (QSet<QDateTime>{QDate(2026, 3, 29).startOfDay(), QDate(2026, 3, 30).startOfDay(),
                               QDate(2026, 10, 25).startOfDay()}));
}

TEST_F(CalendarDayTest, TheModeNamesItsTwoLayouts) {
    using proto::CalendarMode;
    namespace Modes = proto::CalendarModes;
    EXPECT_EQ(Modes::rawValue(CalendarMode::stream), QStringLiteral("stream"));
    EXPECT_EQ(Modes::rawValue(CalendarMode::grid), QStringLiteral("grid"));
    EXPECT_EQ(Modes::fromRawValue(QStringLiteral("grid")), CalendarMode::grid);
    EXPECT_EQ(Modes::fromRawValue(QStringLiteral("Grid")), std::nullopt);
}

TEST_F(CalendarDayTest, TheCountsLineTakesTheRussianPlural) {
    struct Case {
        int n;
        const char *records, *tasks;
    };
    const Case cases[] = {{0, "ЗАПИСЕЙ", "ЗАДАЧ"},  {1, "ЗАПИСЬ", "ЗАДАЧА"},   {2, "ЗАПИСИ", "ЗАДАЧИ"},
                          {5, "ЗАПИСЕЙ", "ЗАДАЧ"},  {11, "ЗАПИСЕЙ", "ЗАДАЧ"},  {12, "ЗАПИСЕЙ", "ЗАДАЧ"},
                          {14, "ЗАПИСЕЙ", "ЗАДАЧ"}, {21, "ЗАПИСЬ", "ЗАДАЧА"},  {22, "ЗАПИСИ", "ЗАДАЧИ"},
                          {111, "ЗАПИСЕЙ", "ЗАДАЧ"}};
    for (const Case& c : cases) {
        const QString n = QString::number(c.n);
        EXPECT_EQ(CalendarData::countsLine(c.n, c.n),
                  n + " " + QString::fromUtf8(c.records) + " · " + n + " " + QString::fromUtf8(c.tasks));
    }
    CalendarData::Sources sources;
    sources.items = {dayRecord(1, at(3, 1, 9))};
    sources.tasks = {dayTask(1001, at(3, 1, 0)), dayTask(1002, at(3, 1, 0), true)};
    EXPECT_EQ(CalendarData::countsLine(sources), QStringLiteral("1 ЗАПИСЬ · 1 ЗАДАЧА")) << "done tasks are not counted";
    sources.demo = true;
    EXPECT_EQ(CalendarData::countsLine(sources), QStringLiteral("1 ЗАПИСЬ · 10 ЗАДАЧ")) << "nine open demo tasks";
}

TEST_F(CalendarDayTest, RussianDateFormsOfEveryMonth) {
    const char* const genitive[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                    "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    const char* const standalone[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                      "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
    for (int month = 1; month <= 12; ++month) {
        const QDateTime first = day(2026, month, 1);
        EXPECT_EQ(proto::DateName::format(first, "d MMMM"), QStringLiteral("1 ") + QString::fromUtf8(genitive[month - 1]));
        EXPECT_EQ(proto::DateName::format(first, "LLLL"), QString::fromUtf8(standalone[month - 1]));
        EXPECT_FALSE(proto::DateName::format(first, "LLL").isEmpty()) << month;
    }
    // 1 June 2026 is a Monday, 7 June a Sunday.
    const char* const weekdays[] = {"пн", "вт", "ср", "чт", "пт", "сб", "вс"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(proto::DateName::format(day(2026, 6, 1 + i), "EEEEEE"), QString::fromUtf8(weekdays[i]));
}

TEST_F(CalendarDayTest, TheMonthPageHoldsFortyTwoDaysFromTheMondayOnOrBefore) {
    struct Case {
        QDateTime anchor;
        QDateTime first;
    };
    // June 2026 starts on a Monday, February 2026 on a Sunday.
    const Case cases[] = {{day(2026, 6, 17), day(2026, 6, 1)}, {day(2026, 2, 10), day(2026, 1, 26)}};
    for (const Case& c : cases) {
        const QList<QDateTime> cells = proto::MonthPage{c.anchor}.cells();
        ASSERT_EQ(cells.size(), 42);
        EXPECT_EQ(cells.first(), c.first);
        EXPECT_EQ(cells.last(), proto::Cal::addDays(c.first, 41));
    }
}

TEST_F(CalendarDayTest, PagingKeepsTheDayOfMonthAsFarAsTheMonthAllows) {
    struct Case {
        QDateTime date, anchor, expected;
    };
    const Case clamps[] = {
        {day(2026, 1, 31), day(2026, 2, 1), day(2026, 2, 28)},
        {day(2028, 1, 31), day(2028, 2, 1), day(2028, 2, 29)},
        {day(2026, 4, 30), day(2027, 4, 1), day(2027, 4, 30)},
        {QDateTime(QDate(2026, 3, 15), QTime(15, 30)), day(2026, 7, 1), day(2026, 7, 15)},
    };
    for (const Case& c : clamps) EXPECT_EQ(CalendarData::clamp(c.date, c.anchor), c.expected) << c.date.toString().toStdString();
    EXPECT_EQ(CalendarData::turnYears(day(2028, 2, 29), -1), day(2027, 2, 28));
    EXPECT_EQ(CalendarData::turnYears(day(2026, 4, 30), 1), day(2027, 4, 30));
}

TEST_F(CalendarDayTest, ThePanelIsTitledTodayOnlyAtTheStartOfToday) {
    EXPECT_EQ(CalendarData::panelTitle(day(2026, 3, 11), day(2026, 3, 11)), QStringLiteral("СЕГОДНЯ"));
    EXPECT_EQ(CalendarData::panelTitle(day(2026, 3, 12), day(2026, 3, 11)), QStringLiteral("ЧТ"));
    EXPECT_EQ(CalendarData::panelTitle(at(3, 11, 15), day(2026, 3, 11)), QStringLiteral("СР"));
}

TEST_F(CalendarDayTest, TheSelectedDayIsAlwaysAStartOfDay) {
    proto::AppState& app = proto::AppState::shared();
    EXPECT_EQ(app.taskDay(), day(2026, 3, 11)) << "today at launch, by the calendar's clock";
    int notices = 0;
    QObject::connect(&app, &proto::AppState::taskDayChanged, [&notices] { ++notices; });
    app.setTaskDay(at(3, 20, 15, 30));
    EXPECT_EQ(app.taskDay(), day(2026, 3, 20)) << "a found task's moment selects its day";
    app.setTaskDay(at(3, 20, 9));
    EXPECT_EQ(notices, 1) << "another moment of the same day changes nothing";
    app.setTaskDay(day(2026, 3, 11));
    EXPECT_EQ(notices, 2);
}

TEST_F(CalendarDayTest, TheStartTimeStepsByHalfHoursWithinTheDay) {
    struct Case {
        int hour, minute, d, total;
    };
    const Case cases[] = {{23, 0, 30, 1410}, {23, 30, 30, 1410}, {0, 0, -30, 0}, {10, 0, 30, 630},
                          {10, 30, -30, 600}, {0, 30, -30, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(EntryRules::step(c.hour, c.minute, c.d), c.total) << c.hour << ":" << c.minute << " " << c.d;
    EXPECT_EQ(EntryRules::clock(9, 30), QStringLiteral("09:30"));
    EXPECT_EQ(EntryRules::clock(23, 30), QStringLiteral("23:30"));
}

TEST_F(CalendarDayTest, LengthsHaveTitlesAndTheTextThePlannedMeetingCarries) {
    struct Case {
        int minutes;
        const char *title, *text;
    };
    const Case cases[] = {{15, "15 мин", "15:00"}, {30, "30 мин", "30:00"}, {45, "45 мин", "45:00"},
                          {59, "59 мин", "59:00"}, {60, "1 ч", "1:00"},     {75, "1 ч", "1:15"},
                          {90, "1,5 ч", "1:30"},   {120, "2 ч", "2:00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(EntryRules::durationTitle(c.minutes), QString::fromUtf8(c.title)) << c.minutes;
        EXPECT_EQ(EntryRules::durationText(c.minutes), QString::fromUtf8(c.text)) << c.minutes;
    }
}

TEST_F(CalendarDayTest, DueDayChoicesAndTheDaysTheySet) {
    const QDateTime today = day(2026, 3, 11);
    struct Case {
        QDateTime day;
        const char* title;
    };
    const Case cases[] = {{at(3, 11, 15), "Сегодня"}, {day(2026, 3, 12), "Завтра"}, {day(2026, 3, 18), "Через неделю"},
                          {day(2026, 3, 13), ""},      {day(2026, 3, 10), ""}};
    for (const Case& c : cases)
        EXPECT_EQ(EntryRules::deadlineTitle(c.day, today), QString::fromUtf8(c.title)) << c.day.toString().toStdString();
    EXPECT_EQ(EntryRules::deadlineDay(QStringLiteral("Сегодня"), at(3, 11, 12)), today);
    EXPECT_EQ(EntryRules::deadlineDay(QStringLiteral("Завтра"), today), day(2026, 3, 12));
    EXPECT_EQ(EntryRules::deadlineDay(QStringLiteral("Через неделю"), today), day(2026, 3, 18));
    EXPECT_EQ(EntryRules::deadlineDay(QStringLiteral("Выбрать…"), today), std::nullopt);
}

TEST_F(CalendarDayTest, PreviewsAndTheBlankTitle) {
    const QDateTime may14 = day(2026, 5, 14);
    EXPECT_EQ(EntryRules::previewDetail(EntryKind::meeting, may14, "10:00", 30, 1, "Ты"),
              QStringLiteral("14 МАЯ · 10:00 · 30 МИН · 1 УЧАСТНИКА"));
    EXPECT_EQ(EntryRules::previewDetail(EntryKind::meeting, may14, "09:30", 90, 0, "Ты"),
              QStringLiteral("14 МАЯ · 09:30 · 90 МИН · 0 УЧАСТНИКА"));
    EXPECT_EQ(EntryRules::previewDetail(EntryKind::task, may14, "10:00", 30, 1, "Олег"),
              QStringLiteral("ЗАДАЧА · 14 МАЯ · ОЛЕГ"));
    EXPECT_EQ(EntryRules::previewDetail(EntryKind::note, day(2026, 3, 11), "10:00", 30, 1, "Ты"),
              QStringLiteral("ЗАМЕТКА · 11 МАРТА"))
        << "the preview writes today's date, never its name";

    struct Case {
        QString title;
        bool save;
    };
    const Case titles[] = {{"", false},     {"   ", false}, {"\t \u00A0\u2003", false},
                           {"\n", true},    {" a ", true}, {"План", true}};
    for (const Case& c : titles) EXPECT_EQ(EntryRules::canSave(c.title), c.save) << c.title.toStdString();

    namespace Kinds = proto::EntryKinds;
    EXPECT_EQ(Kinds::fromRawValue(QStringLiteral("Задача")), EntryKind::task);
    EXPECT_EQ(Kinds::fromRawValue(QStringLiteral("Встреча")), EntryKind::meeting);
    EXPECT_EQ(Kinds::fromRawValue(QStringLiteral("задача")), std::nullopt);
    EXPECT_EQ(Kinds::fromRawValue(QStringLiteral(" Заметка")), std::nullopt);
}

class PlannedFileTest : public TasksTest {
protected:
    [[nodiscard]] QString path() const { return home.path() + QStringLiteral("/tasks/proto-tasks.json"); }
    [[nodiscard]] QString planned() const { return home.path() + QStringLiteral("/tasks/proto-planned.json"); }
};

TEST_F(PlannedFileTest, SavingAddsByKindAndPlannedEntriesSurviveARestart) {
    {
        CalendarStore store(path());
        EXPECT_FALSE(EntryRules::save(store, EntryKind::task, "  ", day(2026, 3, 12), 10, 0, 30, Voice::me()));
        EXPECT_TRUE(store.tasks().isEmpty());
        EXPECT_TRUE(EntryRules::save(store, EntryKind::meeting, "Созвон ", day(2026, 3, 12), 9, 30, 90, Voice::me()));
        EXPECT_TRUE(EntryRules::save(store, EntryKind::task, "Отчёт", day(2026, 3, 12), 10, 0, 30,
                                     Voice::sampleThree()));
        EXPECT_TRUE(EntryRules::save(store, EntryKind::note, "Мысли", day(2026, 3, 13), 10, 0, 30, Voice::me()));
        ASSERT_EQ(store.tasks().size(), 1);
        EXPECT_EQ(store.tasks()[0].source, QStringLiteral("Добавлено вручную"));
        EXPECT_EQ(store.tasks()[0].owner, Voice::sampleThree());
    }
    CalendarStore again(path());
    ASSERT_EQ(again.records().size(), 2);
    const Item& meeting = again.records()[0];
    EXPECT_EQ(meeting.id, 1001);
    EXPECT_EQ(meeting.kind, ItemKind::recording);
    EXPECT_EQ(meeting.title, QStringLiteral("Созвон ")) << "the title as typed";
    EXPECT_EQ(meeting.when, QStringLiteral("09:30"));
    EXPECT_EQ(meeting.duration, QStringLiteral("1:30"));
    EXPECT_EQ(meeting.date, day(2026, 3, 12));
    ASSERT_EQ(meeting.shares.size(), 1);
    EXPECT_EQ(meeting.shares[0].voice, Voice::me());
    const Item& note = again.records()[1];
    EXPECT_EQ(note.kind, ItemKind::note);
    EXPECT_EQ(note.when, QStringLiteral("сейчас"));
    EXPECT_TRUE(note.shares.isEmpty());
    EXPECT_EQ(again.addTask("Ещё", day(2026, 3, 12), Voice::me(), QString()), 1005)
        << "ids stay unique across both files";
}

TEST_F(PlannedFileTest, ADamagedPlannedFileIsKeptAsideAndItsIdsAreNotGivenAgain) {
    const QByteArray damaged = R"([{"id":1040,"kind":"recording","date":"2026-03-12T07:00:00Z","title":"a"}])";
    write(planned(), damaged);
    CalendarStore store(path());
    EXPECT_TRUE(store.records().isEmpty());
    const QDir folder = QFileInfo(planned()).dir();
    const QStringList copies = folder.entryList({QStringLiteral("proto-planned.broken-*.json")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readBytes(folder.filePath(copies.first())), damaged) << "kept aside as it was";
    EXPECT_GT(store.addNote("b", day(2026, 3, 12)), 1040);
    EXPECT_EQ(CalendarStore::decodePlanned(readBytes(planned())).size(), 1);
}

} // namespace
} // namespace sorvel::test
