// The task views' rules as tables on a fixed day in Moscow: the board's sections and headline,
// the home list's groups, the wrapping row of chips, a task row's chip, note and owner menu, and
// the meeting rhythm's series.
#include "Detail/FlowRow.h"
#include "SorvelProto/Design/Cal.h"
#include "SorvelProto/Tasks/FlowLayout.h"
#include "SorvelProto/Tasks/HomeTaskGroup.h"
#include "SorvelProto/Tasks/MeetingRhythm.h"
#include "SorvelProto/Tasks/MeetingTaskRowModel.h"
#include "SorvelProto/Tasks/TaskBoardModel.h"
#include "TasksFixture.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::FlowLayout;
using proto::HomeTaskGroup;
using proto::MeetingRhythm;
using proto::MeetingTaskRowModel;
using proto::MeetingTasks;
using proto::ProtoTask;
using proto::TaskBoardModel;
using proto::Voice;


ProtoTask task(int id, const QDateTime& day, const Voice& owner = Voice::me(), bool done = false,
               bool inProgress = false) {
    ProtoTask made;
    made.id = id;
    made.title = QStringLiteral("Задача ") + QString::number(id);
    made.day = day;
    made.owner = owner;
    made.done = done;
    made.inProgress = inProgress;
    return made;
}

QList<int> ids(const QList<ProtoTask>& tasks) {
    QList<int> out;
    for (const ProtoTask& one : tasks) out.append(one.id);
    return out;
}

using TaskRules = TasksTest;

// ---- The board ----

TEST_F(TaskRules, TheBoardSortsEachOwnTaskIntoOneSectionByItsDay) {
    // Wednesday 11 March 2026; the week ends on Sunday the 15th.
    const QDateTime now = QDateTime(QDate(2026, 3, 11), QTime(12, 0));
    const QList<ProtoTask> tasks{
        task(1, day(2026, 3, 10)),                                  // yesterday
        task(2, day(2026, 3, 11)),                                  // the start of today
        task(3, QDateTime(QDate(2026, 3, 11), QTime(15, 0))),       // a time of today
        task(4, day(2026, 3, 15)),                                  // the start of Sunday
        task(5, day(2026, 3, 16)),                                  // next Monday
        task(6, day(2026, 3, 11), anna),                            // someone else's, today
        task(7, day(2026, 3, 10), anna),                            // someone else's, yesterday
        task(8, day(2026, 3, 9), Voice::me(), true),                // done
        task(9, day(2026, 3, 20), anna, true),                      // someone else's, done
        task(10, QDateTime(QDate(2026, 3, 12), QTime(9, 0))),       // tomorrow
    };
    const TaskBoardModel::Board board = TaskBoardModel::make(tasks, now);
    ASSERT_EQ(board.sections.size(), 4);
    EXPECT_EQ(board.sections[0].title, QStringLiteral("Просрочено"));
    EXPECT_TRUE(board.sections[0].overdue);
    EXPECT_EQ(ids(board.sections[0].tasks), (QList<int>{1}));
    EXPECT_EQ(board.sections[1].title, QStringLiteral("Сегодня"));
    EXPECT_EQ(ids(board.sections[1].tasks), (QList<int>{2, 3}));
    EXPECT_EQ(board.sections[2].title, QStringLiteral("На этой неделе"));
    EXPECT_EQ(ids(board.sections[2].tasks), (QList<int>{10, 4}));
    EXPECT_EQ(board.sections[3].title, QStringLiteral("Позже"));
    EXPECT_EQ(ids(board.sections[3].tasks), (QList<int>{5}));
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(board.sections[i].overdue);
    EXPECT_EQ(ids(board.control), (QList<int>{7, 6}));
    EXPECT_EQ(board.doneCount, 2);
    EXPECT_FALSE(board.empty);
    EXPECT_EQ(board.headline, QStringLiteral("6 твоих задач: 1 просрочена, сегодня 2"));
}

TEST_F(TaskRules, OnASundayTheWeekHoldsNothingAndNextMondayIsLater) {
    const QDateTime sunday = QDateTime(QDate(2026, 3, 15), QTime(10, 0));
    const TaskBoardModel::Board board =
        TaskBoardModel::make({task(1, day(2026, 3, 16)), task(2, day(2026, 3, 15))}, sunday);
    ASSERT_EQ(board.sections.size(), 2);
    EXPECT_EQ(board.sections[0].title, QStringLiteral("Сегодня"));
    EXPECT_EQ(board.sections[1].title, QStringLiteral("Позже"));
    EXPECT_EQ(ids(board.sections[1].tasks), (QList<int>{1}));
}

TEST_F(TaskRules, EqualDaysKeepTheCalendarsOrder) {
    const TaskBoardModel::Board board =
        TaskBoardModel::make({task(5, day(2026, 3, 13)), task(2, day(2026, 3, 13)), task(9, day(2026, 3, 13))}, now);
    ASSERT_EQ(board.sections.size(), 1);
    EXPECT_EQ(ids(board.sections[0].tasks), (QList<int>{5, 2, 9}));
}

TEST_F(TaskRules, DoneTasksAloneOrOnlyOtherPeoplesLeaveNoOwnSection) {
    const TaskBoardModel::Board nothing = TaskBoardModel::make({}, now);
    EXPECT_TRUE(nothing.empty);
    EXPECT_EQ(nothing.doneCount, 0);
    const TaskBoardModel::Board done = TaskBoardModel::make({task(1, day(2026, 3, 11), Voice::me(), true)}, now);
    EXPECT_TRUE(done.empty);
    EXPECT_EQ(done.doneCount, 1);
    const TaskBoardModel::Board others = TaskBoardModel::make({task(1, day(2026, 3, 11), anna)}, now);
    EXPECT_FALSE(others.empty);
    EXPECT_TRUE(others.sections.isEmpty());
    EXPECT_EQ(others.headline, QStringLiteral("0 твоих задач"));
}

TEST_F(TaskRules, TheHeadlineAgreesWithItsCounts) {
    const struct {
        int own, overdue, today;
        const char* line;
    } cases[] = {
        {1, 0, 0, "1 твоя задача"},
        {2, 0, 0, "2 твои задачи"},
        {5, 0, 0, "5 твоих задач"},
        {11, 0, 0, "11 твоих задач"},
        {21, 0, 0, "21 твоя задача"},
        {22, 0, 0, "22 твои задачи"},
        {111, 0, 0, "111 твоих задач"},
        {112, 0, 0, "112 твоих задач"},
        {0, 0, 0, "0 твоих задач"},
        {3, 1, 2, "3 твои задачи: 1 просрочена, сегодня 2"},
        {12, 0, 0, "12 твоих задач"},
        {22, 2, 0, "22 твои задачи: 2 просрочены"},
        {30, 5, 0, "30 твоих задач: 5 просрочено"},
        {30, 11, 0, "30 твоих задач: 11 просрочено"},
        {30, 21, 0, "30 твоих задач: 21 просрочена"},
        {4, 0, 4, "4 твои задачи: сегодня 4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TaskBoardModel::headline(c.own, c.overdue, c.today), QString::fromUtf8(c.line)) << c.line;
}

// ---- The home list ----

TEST_F(TaskRules, TheHomeGroupsComeInKindOrderAndSortByDayThenId) {
    const QList<ProtoTask> tasks{
        task(8, day(2026, 3, 20)),                                               // later
        task(3, day(2026, 3, 12)),                                               // tomorrow
        task(7, day(2026, 3, 9), anna, false, true),                             // overdue, in progress
        task(6, day(2026, 3, 10)),                                               // overdue
        task(2, QDateTime(QDate(2026, 3, 11), QTime(16, 0))),                    // today, later in the day
        task(1, day(2026, 3, 11)),                                               // today
        task(5, day(2026, 3, 11), Voice::me(), false, true),                     // in progress today
        task(4, day(2026, 3, 18), Voice::me(), false, true),                     // in progress later
        task(9, day(2026, 3, 12)),                                               // tomorrow, same day
        task(10, day(2026, 3, 11), Voice::me(), true),                           // done: left out
    };
    const QList<HomeTaskGroup> groups = HomeTaskGroup::make(tasks, QDateTime(QDate(2026, 3, 11), QTime(23, 30)));
    ASSERT_EQ(groups.size(), 5);
    EXPECT_EQ(groups[0].kind, HomeTaskGroup::Kind::overdue);
    EXPECT_EQ(ids(groups[0].tasks), (QList<int>{7, 6}));
    EXPECT_EQ(groups[1].kind, HomeTaskGroup::Kind::today);
    EXPECT_EQ(ids(groups[1].tasks), (QList<int>{1, 2}));
    EXPECT_EQ(groups[2].kind, HomeTaskGroup::Kind::inProgress);
    EXPECT_EQ(ids(groups[2].tasks), (QList<int>{5, 4}));
    EXPECT_EQ(groups[3].kind, HomeTaskGroup::Kind::tomorrow);
    EXPECT_EQ(ids(groups[3].tasks), (QList<int>{3, 9}));
    EXPECT_EQ(groups[4].kind, HomeTaskGroup::Kind::later);
    EXPECT_EQ(ids(groups[4].tasks), (QList<int>{8}));

    EXPECT_TRUE(HomeTaskGroup::make({task(1, day(2026, 3, 1), Voice::me(), true)}, now).isEmpty());
    const QList<HomeTaskGroup> one = HomeTaskGroup::make({task(1, day(2026, 3, 12))}, now);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].kind, HomeTaskGroup::Kind::tomorrow);
}

TEST_F(TaskRules, TheHomeHeadingsAreTheKindsTexts) {
    const QStringList headings{QStringLiteral("Просрочено"), QStringLiteral("Сегодня"), QStringLiteral("В работе"),
                               QStringLiteral("Завтра"), QStringLiteral("Позже")};
    QStringList made;
    for (const auto kind : HomeTaskGroup::allKinds) {
        made.append(HomeTaskGroup::rawValue(kind));
        EXPECT_EQ(HomeTaskGroup::fromRawValue(HomeTaskGroup::rawValue(kind)), kind);
    }
    EXPECT_EQ(made, headings);
    EXPECT_EQ(HomeTaskGroup::fromRawValue(QStringLiteral("сегодня")), std::nullopt);
}

// ---- The row of chips ----

TEST(FlowPlacement, ChipsWrapStrictlyAndAnOversizedOneSitsAlone) {
    using Origins = QList<QPointF>;
    const struct {
        const char* what;
        QList<QSizeF> sizes;
        qreal width;
        qreal spacing;
        Origins origins;
        QSizeF size;
    } cases[] = {
        {"nothing", {}, 200, 6, {}, {200, 0}},
        {"two share a row, the third wraps", {{90, 20}, {90, 24}, {90, 20}}, 200, 6, {{0, 0}, {96, 0}, {0, 30}},
         {200, 50}},
        {"an exact fit stays", {{97, 20}, {97, 20}}, 200, 6, {{0, 0}, {103, 0}}, {200, 20}},
        {"one point over wraps", {{97, 20}, {98, 20}}, 200, 6, {{0, 0}, {0, 26}}, {200, 46}},
        {"an oversized first chip sits alone", {{260, 20}, {40, 20}}, 200, 6, {{0, 0}, {0, 26}}, {200, 46}},
        {"an oversized chip after others", {{40, 20}, {260, 30}, {40, 20}}, 200, 6, {{0, 0}, {0, 26}, {0, 62}},
         {200, 82}},
        {"rows are top-aligned and as high as their tallest", {{50, 10}, {50, 30}, {150, 5}}, 150, 10,
         {{0, 0}, {60, 0}, {0, 40}}, {150, 45}},
        {"no width: one row as wide as its chips", {{90, 20}, {90, 20}, {90, 20}}, FlowLayout::unbounded, 6,
         {{0, 0}, {96, 0}, {192, 0}}, {282, 20}},
    };
    for (const auto& c : cases) {
        const FlowLayout::Placement placement = FlowLayout::place(c.sizes, c.width, c.spacing);
        EXPECT_EQ(placement.origins, c.origins) << c.what;
        EXPECT_EQ(placement.size, c.size) << c.what;
    }
}

TEST(FlowPlacement, TheShotRowLaysOutAgainst600WithoutAWidth) {
    // Four 168-point cards at 10: three end at 524, the fourth would end at 702.
    const QList<proto::FlowRow::Row> rows =
        proto::FlowRow::rows({{168, 120}, {168, 120}, {168, 120}, {168, 120}}, proto::FlowRow::defaultWidth, 10);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].items, (QList<int>{0, 1, 2}));
    EXPECT_EQ(rows[1].items, (QList<int>{3}));
    EXPECT_EQ(proto::FlowRow::height(rows, 10), 250);
}

// ---- A task row ----

Entry entry(Kind kind, std::optional<QDateTime> due, std::optional<Source> source, std::optional<int> calendarID,
            bool removed = false) {
    Entry made;
    made.item = 7;
    made.text = QStringLiteral("Отправить отчёт");
    made.kind = kind;
    made.due = due;
    made.dueSource = source;
    made.calendarID = calendarID;
    made.removed = removed;
    return made;
}

TEST_F(TaskRules, TheChipAndNoteFollowTheEntry) {
    const QDateTime thirteenth = day(2026, 3, 13);
    const struct {
        const char* what;
        std::optional<Entry> entry;
        QString dueText;
        QString icon;
        QString text;
        qreal tracking;
        QString note;
    } cases[] = {
        {"unknown, nothing said", std::nullopt, {}, "calendar.badge.plus", "БЕЗ СРОКА", 1.2, {}},
        {"unknown, a spoken day", std::nullopt, QStringLiteral("к пятнице"), "calendar.badge.plus", "К ПЯТНИЦЕ", 1.2,
         {}},
        {"unknown, a long wording", std::nullopt, QStringLiteral("до конца следующей недели"), "calendar.badge.plus",
         "ДО КОНЦА СЛЕДУЮЩЕЙ НЕДЕЛИ", 0.8, {}},
        {"mine, spoken", entry(Kind::mine, thirteenth, Source::spoken, 1001), QStringLiteral("к пятнице"), "calendar",
         "В КАЛЕНДАРЕ · 13 МАРТА", 0.8, "из слов «к пятнице»"},
        {"mine, the app chose", entry(Kind::mine, thirteenth, Source::app, 1001), {}, "calendar",
         "В КАЛЕНДАРЕ · 13 МАРТА", 0.8, "срок не звучал - поставили на ближайший рабочий день"},
        {"mine, the user chose", entry(Kind::mine, thirteenth, Source::user, 1001), QStringLiteral("к пятнице"),
         "calendar", "В КАЛЕНДАРЕ · 13 МАРТА", 0.8, {}},
        {"spoken without a wording", entry(Kind::mine, thirteenth, Source::spoken, 1001), {}, "calendar",
         "В КАЛЕНДАРЕ · 13 МАРТА", 0.8, {}},
        {"on control", entry(Kind::control, thirteenth, Source::user, 1002), {}, "eye", "НА КОНТРОЛЕ · 13 МАРТА", 0.8,
         {}},
        {"in the calendar without a day", entry(Kind::mine, std::nullopt, std::nullopt, 1001), {}, "calendar",
         "БЕЗ СРОКА", 1.2, {}},
        {"another's with a day, not filed", entry(Kind::none, thirteenth, Source::user, std::nullopt), {},
         "calendar.badge.plus", "13 МАРТА", 1.2, {}},
        {"another's, spoken, not filed", entry(Kind::none, thirteenth, Source::spoken, std::nullopt),
         QStringLiteral("к пятнице"), "calendar.badge.plus", "13 МАРТА", 1.2, {}},
        {"removed", entry(Kind::mine, thirteenth, Source::app, 1001, true), {}, "calendar.badge.plus", "13 МАРТА", 1.2,
         {}},
    };
    for (const auto& c : cases) {
        const MeetingTaskRowModel::Chip chip = MeetingTaskRowModel::chip(c.entry, c.dueText);
        EXPECT_EQ(chip.icon, c.icon) << c.what;
        EXPECT_EQ(chip.text, c.text) << c.what;
        EXPECT_EQ(chip.tracking, c.tracking) << c.what;
        EXPECT_EQ(MeetingTaskRowModel::dueNote(c.entry, c.dueText), c.note) << c.what;
    }
}

TEST_F(TaskRules, TheOwnerMenuListsTheUserSpeakersAndPeopleUpTo18) {
    const QUuid named = QUuid::createUuid();
    const QUuid blank = QUuid::createUuid();
    const auto personName = [&](const QUuid& id) -> std::optional<QString> {
        if (id == named) return QStringLiteral("Борис Петров");
        if (id == blank) return QStringLiteral(" \t ");
        return std::nullopt;
    };
    const auto turn = [](const QString& voice, std::optional<QUuid> person = std::nullopt) {
        proto::Turn made;
        made.voice = Voice{3, voice, QColor("#FFFFFF")};
        made.person = person;
        return made;
    };
    const QList<proto::Turn> turns{turn(QStringLiteral("Спикер 1")), turn(QStringLiteral("Спикер 2"), named),
                                   turn(QStringLiteral("Спикер 3"), blank), turn(QStringLiteral("Спикер 1")),
                                   turn(Voice::me().name)};
    EXPECT_EQ(MeetingTaskRowModel::owners(turns, personName, {QStringLiteral("Анна"), QStringLiteral("Борис Петров")},
                                          QStringLiteral("Анна")),
              (QStringList{QStringLiteral("Ты"), QStringLiteral("Спикер 1"), QStringLiteral("Борис Петров"),
                           QStringLiteral("Спикер 3"), QStringLiteral("Анна")}));
    // An owner among none of them comes second.
    EXPECT_EQ(MeetingTaskRowModel::owners({}, personName, {QStringLiteral("Анна")}, QStringLiteral("Вера")),
              (QStringList{QStringLiteral("Ты"), QStringLiteral("Вера"), QStringLiteral("Анна")}));
    EXPECT_EQ(MeetingTaskRowModel::owners({}, personName, {}, QString()), (QStringList{QStringLiteral("Ты")}));

    QStringList people;
    for (int i = 1; i <= 25; ++i) people.append(QStringLiteral("Человек ") + QString::number(i));
    const QStringList capped = MeetingTaskRowModel::owners({}, personName, people, QStringLiteral("Вера"));
    ASSERT_EQ(capped.size(), MeetingTaskRowModel::ownerCap);
    EXPECT_EQ(capped[0], QStringLiteral("Ты"));
    EXPECT_EQ(capped[1], QStringLiteral("Вера"));
    EXPECT_EQ(capped.last(), QStringLiteral("Человек 16"));
    EXPECT_EQ(MeetingTaskRowModel::owners({}, personName, people.mid(0, 17), std::nullopt).size(), 18);
}

// ---- The meeting rhythm ----

MeetingRhythm::Occurrence held(int item, QDate date, QTime time, QSet<QUuid> people,
                                std::optional<QString> project = std::nullopt) {
    return {item, QDateTime(date, time), std::move(people), std::move(project)};
}

TEST_F(TaskRules, ARhythmNeedsTheWeekdayTheHourMostPeopleAndThreeDays) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(), d = QUuid::createUuid();
    // Mondays 2, 9, 16 and 23 March 2026.
    const QList<MeetingRhythm::Occurrence> occurrences{
        held(1, QDate(2026, 3, 2), QTime(10, 0), {a, b}, QStringLiteral("Маяк")),
        held(2, QDate(2026, 3, 9), QTime(10, 15), {a, b, c}, QStringLiteral("Маяк")),
        held(3, QDate(2026, 3, 16), QTime(10, 20), {a}, QStringLiteral("Маяк")),
        // Too late: more than 20 minutes after the median.
        held(4, QDate(2026, 3, 23), QTime(10, 41), {a, b}),
        held(5, QDate(2026, 3, 23), QTime(10, 30), {b, c}),
        // Another weekday, the same people.
        held(6, QDate(2026, 3, 3), QTime(10, 0), {a, b}),
        // Other people.
        held(7, QDate(2026, 3, 30), QTime(10, 10), {d}),
    };
    const QList<MeetingRhythm::Series> series = MeetingRhythm::series(occurrences);
    ASSERT_EQ(series.size(), 1);
    const MeetingRhythm::Series& monday = series[0];
    EXPECT_EQ(monday.weekday, 1);
    EXPECT_EQ(monday.items, (QList<int>{5, 3, 2, 1}));
    EXPECT_EQ(monday.count, 4);
    EXPECT_EQ(monday.minuteOfDay, 10 * 60 + 20);
    EXPECT_EQ(monday.regulars, (QSet<QUuid>{a, b, c}));
    EXPECT_EQ(monday.project, QStringLiteral("Маяк"));
    EXPECT_EQ(monday.id(), QStringLiteral("1-620-1,2,3,5"));
    EXPECT_EQ(monday.lastDate, QDateTime(QDate(2026, 3, 23), QTime(10, 30)));

    const auto nameOf = [&](const QUuid& id) -> std::optional<QString> {
        if (id == a) return QStringLiteral("Борис");
        if (id == b) return QStringLiteral("Анна");
        return std::nullopt;
    };
    EXPECT_EQ(MeetingRhythm::line(monday, nameOf),
              QStringLiteral("Планёрка Маяк по понедельникам около 10:20, обычно Анна, Борис"));
    MeetingRhythm::Series quiet = monday;
    quiet.project.reset();
    quiet.regulars.clear();
    quiet.weekday = 3;
    quiet.minuteOfDay = 9 * 60 + 5;
    EXPECT_EQ(MeetingRhythm::line(quiet, nameOf), QStringLiteral("Регулярная встреча по средам около 09:05"));

    EXPECT_EQ(MeetingRhythm::expected(QDateTime(QDate(2026, 4, 6), QTime(8, 0)), series).size(), 1);
    EXPECT_TRUE(MeetingRhythm::expected(QDateTime(QDate(2026, 4, 7), QTime(8, 0)), series).isEmpty());
}

TEST_F(TaskRules, TwoDaysAreNoRhythmAndTheMedianIsTheUpperMiddle) {
    const QUuid a = QUuid::createUuid();
    EXPECT_TRUE(MeetingRhythm::series({held(1, QDate(2026, 3, 2), QTime(10, 0), {a}),
                                       held(2, QDate(2026, 3, 2), QTime(10, 5), {a}),
                                       held(3, QDate(2026, 3, 9), QTime(10, 0), {a})})
                    .isEmpty());
    EXPECT_EQ(MeetingRhythm::median({}), 0);
    EXPECT_EQ(MeetingRhythm::median({30, 10, 20, 40}), 30);
    EXPECT_EQ(MeetingRhythm::median({5}), 5);
    EXPECT_EQ(MeetingRhythm::weekday(day(2026, 3, 15)), 7);
    EXPECT_EQ(MeetingRhythm::minuteOfDay(QDateTime(QDate(2026, 3, 2), QTime(10, 15))), 615);
}

} // namespace
} // namespace sorvel::test
