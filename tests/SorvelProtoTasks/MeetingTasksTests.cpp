// The meeting tasks over real files, the real task calendar and the real ticks: the file, the day
// rules, a summary's absorption and the user's edits with the calendar tasks they keep in step.
#include "SorvelProto/Tasks/BoardTaskModel.h"
#include "SorvelProto/Tasks/CalendarStore.h"
#include "SorvelProto/Tasks/MeetingTasks.h"
#include "SorvelProto/Tasks/TaskChecks.h"
#include "TasksFixture.h"

#include <QDir>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::CalendarStore;
using proto::MeetingTasks;
using proto::TaskChecks;
using proto::Voice;

const QList<Voice> voices{Voice::me(), anna};
const QString meeting = QStringLiteral("Планёрка");

class MeetingTasksTest : public TasksTest {
protected:
    MeetingTasks& tasks = MeetingTasks::shared();
    CalendarStore& calendar = CalendarStore::shared();

    [[nodiscard]] Entry stored(qint64 item, const QString& text) const {
        const auto found = tasks.entry(item, text);
        EXPECT_TRUE(found) << text.toStdString();
        return found.value_or(Entry{});
    }
    [[nodiscard]] std::optional<proto::ProtoTask> calendarTask(const Entry& entry) const {
        return entry.calendarID ? calendar.task(*entry.calendarID) : std::nullopt;
    }
};

TEST_F(MeetingTasksTest, TheFileWritesOnlyPresentKeysAndReadsBackEqual) {
    Entry bare{7, QStringLiteral("  Позвонить  "), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
               Kind::none, 3, false, false, false};
    Entry full{7, QStringLiteral("Отправить a/b"), QStringLiteral("Анна"), day(2026, 3, 13), Source::spoken, 1004,
               Kind::control, 1, true, true, true};
    const QByteArray bytes = MeetingTasks::encode({full, bare});
    const char* const expected = R"json([
  {
    "added": true,
    "assignee": "Анна",
    "calendarID": 1004,
    "due": "2026-03-12T21:00:00Z",
    "dueSource": "spoken",
    "item": 7,
    "kind": "control",
    "order": 1,
    "removed": true,
    "text": "Отправить a/b",
    "touched": true
  },
  {
    "added": false,
    "item": 7,
    "kind": "none",
    "order": 3,
    "removed": false,
    "text": "  Позвонить  ",
    "touched": false
  }
])json";
    EXPECT_EQ(QString::fromUtf8(bytes), QString::fromUtf8(expected));
    EXPECT_EQ(MeetingTasks::decode(bytes), (QList<Entry>{full, bare}));

    // Null reads as absent; unknown keys are ignored.
    const auto lenient = MeetingTasks::decode(R"([{"added":false,"assignee":null,"due":null,"item":1,"kind":"mine",
                                                   "order":2,"removed":false,"text":"x","touched":false,"extra":5}])");
    EXPECT_FALSE(lenient[0].assignee);
    EXPECT_FALSE(lenient[0].due);

    const char* refused[] = {
        R"([{"added":false,"item":1,"kind":"mine!","order":2,"removed":false,"text":"x","touched":false}])",
        R"([{"added":false,"item":1,"kind":"mine","order":2,"removed":false,"text":"x","touched":false,"dueSource":"said"}])",
        R"([{"added":false,"item":1,"kind":"mine","order":2,"removed":false,"text":"x","touched":false,"due":"2026-03-12T21:00:00.500Z"}])",
        R"([{"added":false,"item":1,"kind":"mine","order":2,"removed":false,"text":"x"}])",
        R"([{"added":"no","item":1,"kind":"mine","order":2,"removed":false,"text":"x","touched":false}])",
        R"({"entries":[]})",
    };
    for (const char* bad : refused) EXPECT_ANY_THROW(MeetingTasks::decode(bad)) << bad;
}

TEST_F(MeetingTasksTest, ReadingTakesTheLaterOfTwoEntriesAndCountsOrdersOnFromTheLargest) {
    write(dataFile(MeetingTasks::fileName),
          R"([{"added":false,"assignee":"Анна","item":7,"kind":"none","order":9,"removed":true,"text":" Позвонить","touched":true},
              {"added":false,"assignee":"Олег","item":7,"kind":"none","order":4,"removed":false,"text":"Позвонить ","touched":false}])");
    // The next run reads the file.
    MeetingTasks next(calendar, TaskChecks::shared());
    ASSERT_EQ(next.entries().size(), 1);
    EXPECT_EQ(next.entry(7, QStringLiteral("Позвонить"))->assignee, QStringLiteral("Олег")) << "the later object";
    EXPECT_EQ(next.take(), 10) << "one above the largest order, tombstones counted";
}

TEST_F(MeetingTasksTest, ThePathVariableMovesTheFileUnlessItIsEmpty) {
    ScopedEnvironment moved;
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere/tasks.json");
    moved.set("SORVEL_MEETING_TASKS_PATH", elsewhere.toStdString());
    EXPECT_EQ(MeetingTasks::filePath(), elsewhere);
    tasks.add(7, QStringLiteral("Сделать"), meeting);
    EXPECT_TRUE(QFile::exists(elsewhere));
    moved.set("SORVEL_MEETING_TASKS_PATH", "");
    EXPECT_EQ(MeetingTasks::filePath(), dataFile(MeetingTasks::fileName));
}

TEST_F(MeetingTasksTest, TheDayRulesSkipTheWeekendAndKeepAWishedDayNotInThePast) {
    // 2026-03-13 is a Friday.
    const struct {
        QDateTime after;
        QDateTime expected;
    } defaults[] = {
        {day(2026, 3, 13), day(2026, 3, 16)},
        {day(2026, 3, 14), day(2026, 3, 16)},
        {day(2026, 3, 15), day(2026, 3, 16)},
        {day(2026, 3, 16), day(2026, 3, 17)},
        {day(2026, 3, 24), day(2026, 3, 25)},
    };
    for (const auto& c : defaults)
        EXPECT_EQ(MeetingTasks::defaultDay(c.after), c.expected) << c.after.toString().toStdString();

    const struct {
        std::optional<QDateTime> wished;
        QDateTime today;
        QDateTime expected;
    } controls[] = {
        {day(2026, 3, 22), day(2026, 3, 11), day(2026, 3, 22)},                      // a future Sunday stays
        {day(2026, 3, 10), day(2026, 3, 11), day(2026, 3, 11)},                      // yesterday: today
        {std::nullopt, day(2026, 3, 14), day(2026, 3, 16)},                          // Saturday: Monday
        {std::nullopt, day(2026, 3, 15), day(2026, 3, 16)},                          // Sunday: Monday
        {std::nullopt, day(2026, 3, 13), day(2026, 3, 13)},                          // Friday: itself
        {QDateTime(QDate(2026, 3, 11), QTime(18, 30)), day(2026, 3, 11), day(2026, 3, 11)}, // today at a time
        {day(2026, 3, 1), day(2026, 3, 16), day(2026, 3, 16)},                       // Monday
    };
    for (const auto& c : controls)
        EXPECT_EQ(MeetingTasks::controlDay(c.wished, c.today), c.expected) << c.today.toString().toStdString();

    const struct {
        std::optional<QString> who;
        const char* expected;
    } titles[] = {
        {QStringLiteral("  Анна\t"), "Проверить: Отчёт (Анна)"},
        {std::nullopt, "Проверить: Отчёт"},
        {QStringLiteral(" \t "), "Проверить: Отчёт"},
        {QStringLiteral("Анна\n"), "Проверить: Отчёт (Анна\n)"},
    };
    for (const auto& c : titles)
        EXPECT_EQ(MeetingTasks::controlTitle(QStringLiteral("Отчёт"), c.who), QString::fromUtf8(c.expected));
}

// A Wednesday: the next working day is Thursday.
TEST_F(MeetingTasksTest, ASummaryFilesTheUsersTasksAndARebuildDropsOnlyUntouchedOnes) {
    const std::map<QString, QDateTime> due{{QStringLiteral("Разослать заметки"), QDateTime(QDate(2026, 3, 14), QTime(15, 0))},
                                           {QStringLiteral("Прогнать тесты"), day(2026, 3, 9)}};
    tasks.absorb(5, meeting,
                 {{QStringLiteral("Разослать заметки"), QStringLiteral("я")},
                  {QStringLiteral("Прогнать тесты"), QStringLiteral(" Анна ")},
                  {QStringLiteral("Написать клиентам"), std::nullopt},
                  {QStringLiteral("Обновить сайт"), QStringLiteral("Ты")},
                  {QStringLiteral("  Написать клиентам "), QStringLiteral("Анна")}},
                 due, voices);
    ASSERT_EQ(tasks.entries().size(), 4) << "the repeated text is one task";

    const Entry mine = stored(5, QStringLiteral("Разослать заметки"));
    EXPECT_EQ(mine.kind, Kind::mine);
    EXPECT_EQ(mine.due, day(2026, 3, 14)) << "a spoken Saturday stays";
    EXPECT_EQ(mine.dueSource, Source::spoken);
    ASSERT_TRUE(calendarTask(mine));
    EXPECT_EQ(calendarTask(mine)->title, QStringLiteral("Разослать заметки"));
    EXPECT_EQ(calendarTask(mine)->owner, Voice::me());
    EXPECT_EQ(calendarTask(mine)->source, meeting);

    const Entry other = stored(5, QStringLiteral("Прогнать тесты"));
    EXPECT_EQ(other, (Entry{5, QStringLiteral("Прогнать тесты"), QStringLiteral(" Анна "), day(2026, 3, 9), Source::spoken,
                            std::nullopt, Kind::none, 2, false, false, false}))
        << "another person's task keeps its spoken day and gets no calendar task";
    EXPECT_EQ(stored(5, QStringLiteral("Написать клиентам")).assignee, std::nullopt) << "the first of the repeats";
    const Entry app = stored(5, QStringLiteral("Обновить сайт"));
    EXPECT_EQ(app.due, day(2026, 3, 12));
    EXPECT_EQ(app.dueSource, Source::app);
    EXPECT_EQ(calendar.tasks().size(), 2);
    EXPECT_EQ(MeetingTasks::decode(readBytes(dataFile(MeetingTasks::fileName))).size(), 4);
    EXPECT_EQ(journal().last(), QStringLiteral("состояние · задачи со встречи: всего 5, в календарь поставлено 2"));

    // The same summary again adds nothing.
    tasks.absorb(5, meeting, {{QStringLiteral("Разослать заметки"), QStringLiteral("я")}}, due, voices);
    EXPECT_EQ(journal().last(), QStringLiteral("состояние · задачи со встречи: всего 1, в календарь поставлено 0"));

    // That rebuild lost three tasks; now the user touches one and adds another by hand, and a
    // summary without any of them keeps just those.
    tasks.absorb(5, meeting,
                 {{QStringLiteral("Разослать заметки"), QStringLiteral("я")},
                  {QStringLiteral("Прогнать тесты"), QStringLiteral("Анна")},
                  {QStringLiteral("Обновить сайт"), QStringLiteral("Ты")}},
                 due, voices);
    tasks.setDue(5, QStringLiteral("Прогнать тесты"), QStringLiteral("Анна"), meeting, day(2026, 3, 20), voices);
    tasks.add(5, QStringLiteral("Своя задача"), meeting);
    tasks.remove(5, QStringLiteral("Обновить сайт"), QStringLiteral("Ты"));
    tasks.absorb(6, QStringLiteral("Другая"), {{QStringLiteral("Чужая"), QStringLiteral("я")}}, {}, voices);
    const int before = int(calendar.tasks().size());
    const std::optional<int> droppedTask = stored(5, QStringLiteral("Разослать заметки")).calendarID;
    tasks.absorb(5, meeting, {}, {}, voices);

    EXPECT_FALSE(tasks.entry(5, QStringLiteral("Разослать заметки"))) << "untouched and gone, no tombstone";
    EXPECT_FALSE(calendar.task(*droppedTask)) << "with its calendar task";
    EXPECT_EQ(int(calendar.tasks().size()), before - 1);
    EXPECT_TRUE(tasks.entry(5, QStringLiteral("Прогнать тесты"))) << "touched";
    EXPECT_TRUE(tasks.entry(5, QStringLiteral("Своя задача"))) << "added by hand";
    EXPECT_TRUE(stored(5, QStringLiteral("Обновить сайт")).removed) << "a tombstone stays";
    EXPECT_TRUE(tasks.entry(6, QStringLiteral("Чужая"))) << "another record's tasks stay";
    EXPECT_EQ(journal().last(), QStringLiteral("состояние · задачи со встречи: всего 0, в календарь поставлено 0"));

    // A removed task never comes back from a summary.
    tasks.absorb(5, meeting, {{QStringLiteral("Обновить сайт"), QStringLiteral("я")}}, {}, voices);
    EXPECT_TRUE(stored(5, QStringLiteral("Обновить сайт")).removed);
}

// The kinds of a task and its calendar task through the edits, one sequence per row.
TEST_F(MeetingTasksTest, EditsMoveTheKindAndKeepTheCalendarInStep) {
    enum class Step { toMe, toAnna, toOleg, control, day, remove };
    const struct Case {
        const char* name;
        std::optional<QString> assignee;
        QList<Step> steps;
        Kind kind;
        // The calendar task's title and owner, or none.
        std::optional<QString> title;
        int owner;
        std::optional<QDateTime> due;
        std::optional<Source> source;
    } cases[] = {
        {"none to the user", QStringLiteral("Анна"), {Step::toMe}, Kind::mine, QStringLiteral("Отчёт"), 0, day(2026, 3, 12), Source::app},
        {"none to another", QStringLiteral("Анна"), {Step::toOleg}, Kind::none, std::nullopt, 0, std::nullopt, std::nullopt},
        {"none on control", QStringLiteral("Анна"), {Step::control}, Kind::control, QStringLiteral("Проверить: Отчёт (Анна)"), 100, day(2026, 3, 11), Source::user},
        {"none dated, another's", QStringLiteral("Анна"), {Step::day}, Kind::none, std::nullopt, 0, day(2026, 3, 18), Source::user},
        {"none dated, the user's", QStringLiteral("я"), {Step::day}, Kind::mine, QStringLiteral("Отчёт"), 0, day(2026, 3, 18), Source::user},
        {"mine to the user", QStringLiteral("Анна"), {Step::toMe, Step::toMe}, Kind::mine, QStringLiteral("Отчёт"), 0, day(2026, 3, 12), Source::app},
        {"mine to another", QStringLiteral("Анна"), {Step::toMe, Step::toAnna}, Kind::none, std::nullopt, 0, day(2026, 3, 12), Source::app},
        {"mine on control", QStringLiteral("Анна"), {Step::toMe, Step::toAnna, Step::toMe, Step::control}, Kind::control, QStringLiteral("Проверить: Отчёт (Ты)"), 0, day(2026, 3, 11), Source::app},
        {"mine dated", QStringLiteral("Анна"), {Step::toMe, Step::day}, Kind::mine, QStringLiteral("Отчёт"), 0, day(2026, 3, 18), Source::user},
        {"mine removed", QStringLiteral("Анна"), {Step::toMe, Step::remove}, Kind::none, std::nullopt, 0, day(2026, 3, 12), Source::app},
        {"control to the user", QStringLiteral("Анна"), {Step::control, Step::toMe}, Kind::mine, QStringLiteral("Отчёт"), 0, day(2026, 3, 11), Source::user},
        {"control to another", QStringLiteral("Анна"), {Step::control, Step::toOleg}, Kind::control, QStringLiteral("Проверить: Отчёт (Олег)"), -1, day(2026, 3, 11), Source::user},
        {"control again", QStringLiteral("Анна"), {Step::control, Step::control}, Kind::control, QStringLiteral("Проверить: Отчёт (Анна)"), 100, day(2026, 3, 11), Source::user},
        {"control dated", QStringLiteral("Анна"), {Step::control, Step::day}, Kind::control, QStringLiteral("Проверить: Отчёт (Анна)"), 100, day(2026, 3, 18), Source::user},
        {"control removed", QStringLiteral("Анна"), {Step::control, Step::remove}, Kind::none, std::nullopt, 0, day(2026, 3, 11), Source::user},
    };
    qint64 item = 100;
    for (const Case& c : cases) {
        ++item;
        const QString text = QStringLiteral("Отчёт");
        for (const Step step : c.steps) {
            const std::optional<QString> who = tasks.entry(item, text) ? tasks.entry(item, text)->assignee : c.assignee;
            switch (step) {
            case Step::toMe: tasks.setAssignee(item, text, who, meeting, QStringLiteral("Ты"), voices); break;
            case Step::toAnna: tasks.setAssignee(item, text, who, meeting, QStringLiteral("Анна"), voices); break;
            case Step::toOleg: tasks.setAssignee(item, text, who, meeting, QStringLiteral("Олег"), voices); break;
            case Step::control: tasks.takeControl(item, text, who, meeting, std::nullopt, voices); break;
            case Step::day: tasks.setDue(item, text, who, meeting, QDateTime(QDate(2026, 3, 18), QTime(9, 30)), voices); break;
            case Step::remove: tasks.remove(item, text, who); break;
            }
        }
        const Entry entry = stored(item, text);
        EXPECT_EQ(entry.kind, c.kind) << c.name;
        EXPECT_TRUE(entry.touched) << c.name;
        EXPECT_EQ(entry.due, c.due) << c.name;
        EXPECT_EQ(entry.dueSource, c.source) << c.name;
        const auto task = calendarTask(entry);
        EXPECT_EQ(task ? std::optional<QString>(task->title) : std::nullopt, c.title) << c.name;
        if (task) {
            EXPECT_EQ(task->owner.id, c.owner) << c.name;
            EXPECT_EQ(task->day, *c.due) << c.name << ": the calendar task is on the entry's day";
        }
        int mirrors = 0;
        for (const proto::ProtoTask& t : calendar.tasks())
            if (t.title.contains(text) && entry.calendarID == t.id) ++mirrors;
        EXPECT_EQ(mirrors, c.title ? 1 : 0) << c.name << ": one calendar task at most";
    }
    // Every replaced calendar task was removed: one task per case with a title, none left over.
    int expected = 0;
    for (const Case& c : cases) expected += c.title ? 1 : 0;
    EXPECT_EQ(int(calendar.tasks().size()), expected);
}

TEST_F(MeetingTasksTest, HandAddedTasksAreTheUsersOwnAndAddingAgainAddsNothing) {
    EXPECT_FALSE(tasks.add(4, QStringLiteral(" \n "), meeting));
    const auto added = tasks.add(4, QStringLiteral("  Подготовить демо \n"), meeting);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, (Entry{4, QStringLiteral("Подготовить демо"), QStringLiteral("Ты"), day(2026, 3, 12), Source::app,
                             added->calendarID, Kind::mine, 1, false, true, true}));
    EXPECT_EQ(tasks.add(4, QStringLiteral("Подготовить демо"), meeting), added);
    EXPECT_EQ(calendar.tasks().size(), 1);

    tasks.remove(4, QStringLiteral("Подготовить демо"), std::nullopt);
    EXPECT_TRUE(tasks.added(4).isEmpty());
    const auto back = tasks.add(4, QStringLiteral("Подготовить демо"), meeting);
    EXPECT_FALSE(back->removed);
    EXPECT_EQ(back->kind, Kind::none) << "a tombstone comes back without a calendar task";
    EXPECT_EQ(tasks.added(4).size(), 1);

    tasks.absorb(4, meeting, {{QStringLiteral("Из саммари"), QStringLiteral("Ты")}}, {}, voices);
    EXPECT_EQ(tasks.added(4).size(), 1) << "summary tasks are never listed as added";

    // moved: a live entry only.
    const Entry summary = stored(4, QStringLiteral("Из саммари"));
    tasks.moved(*summary.calendarID, QDateTime(QDate(2026, 3, 25), QTime(14, 0)));
    EXPECT_EQ(stored(4, QStringLiteral("Из саммари")).due, day(2026, 3, 25));
    EXPECT_EQ(stored(4, QStringLiteral("Из саммари")).dueSource, Source::user);
    const int removedID = *summary.calendarID;
    tasks.remove(4, QStringLiteral("Из саммари"), std::nullopt);
    EXPECT_FALSE(tasks.entry(removedID));
    tasks.moved(removedID, day(2026, 4, 1));
    EXPECT_EQ(stored(4, QStringLiteral("Из саммари")).due, day(2026, 3, 25));
}

TEST_F(MeetingTasksTest, ATickIsTheCalendarTasksWhileItExistsElseTheChecks) {
    tasks.absorb(9, meeting, {{QStringLiteral("Своя"), QStringLiteral("я")}, {QStringLiteral("Чужая"), QStringLiteral("Анна")}},
                 {}, voices);
    const Entry own = stored(9, QStringLiteral("Своя"));
    calendar.setDone(*own.calendarID, true);
    EXPECT_TRUE(tasks.isDone(9, QStringLiteral("Своя")));
    EXPECT_FALSE(TaskChecks::shared().isMarked(9, QStringLiteral("Своя")));
    calendar.remove(*own.calendarID);
    EXPECT_FALSE(tasks.isDone(9, QStringLiteral("Своя"))) << "a calendar task gone: the checks answer";

    TaskChecks::shared().set(9, QStringLiteral(" Чужая\n"), true);
    EXPECT_TRUE(tasks.isDone(9, QStringLiteral("Чужая")));
    EXPECT_FALSE(tasks.isDone(10, QStringLiteral("Чужая"))) << "the same text of another record";
}

// A row of the board on the shared calendar keeps the meeting task and its tick in step; a row
// on another calendar touches only that calendar.
TEST_F(MeetingTasksTest, ABoardRowKeepsItsMeetingTaskInStep) {
    tasks.absorb(12, meeting, {{QStringLiteral("Своя"), QStringLiteral("я")}}, {}, voices);
    const Entry own = stored(12, QStringLiteral("Своя"));
    proto::BoardTaskModel row;
    row.setTask(*calendar.task(*own.calendarID));

    row.toggleDone();
    EXPECT_TRUE(TaskChecks::shared().isMarked(12, QStringLiteral("Своя")));
    EXPECT_TRUE(calendar.task(*own.calendarID)->done);
    row.setTask(*calendar.task(*own.calendarID));
    row.setInProgress();
    EXPECT_FALSE(TaskChecks::shared().isMarked(12, QStringLiteral("Своя"))) << "back to work first";
    EXPECT_FALSE(calendar.task(*own.calendarID)->done);
    EXPECT_TRUE(calendar.task(*own.calendarID)->inProgress);

    row.moveTask(QDateTime(QDate(2026, 3, 20), QTime(15, 0)));
    EXPECT_EQ(stored(12, QStringLiteral("Своя")).due, day(2026, 3, 20));
    EXPECT_EQ(stored(12, QStringLiteral("Своя")).dueSource, Source::user);
    EXPECT_TRUE(stored(12, QStringLiteral("Своя")).touched);

    row.removeTask();
    const Entry removed = stored(12, QStringLiteral("Своя"));
    EXPECT_TRUE(removed.removed);
    EXPECT_EQ(removed.kind, Kind::none);
    EXPECT_FALSE(removed.calendarID);
    EXPECT_FALSE(calendar.task(*own.calendarID));
    EXPECT_FALSE(tasks.entry(*own.calendarID)) << "a tombstone answers no calendar id";

    CalendarStore other(home.path() + QStringLiteral("/other/proto-tasks.json"));
    const int id = other.addTask(QStringLiteral("Своя"), day(2026, 3, 12), Voice::me(), meeting);
    proto::BoardTaskModel elsewhere;
    elsewhere.setStore(&other);
    elsewhere.setTask(*other.task(id));
    elsewhere.toggleDone();
    EXPECT_TRUE(other.task(id)->done);
    EXPECT_FALSE(TaskChecks::shared().isMarked(12, QStringLiteral("Своя")));
}

// Fault mended: one entry of an unknown kind made the whole file unreadable, and a task the person
// had removed came back from the summary. The removed task reads and stays removed; only the bad
// entry is lost.
TEST_F(MeetingTasksTest, ADamagedFileKeepsWhatReadsAndRemovedTasksStayRemoved) {
    const QByteArray damaged =
        R"([{"added":false,"item":5,"kind":"none","order":1,"removed":true,"text":"Убранная","touched":true},
            {"added":false,"item":5,"kind":"later","order":2,"removed":false,"text":"x","touched":false}])";
    write(dataFile(MeetingTasks::fileName), damaged);
    MeetingTasks next(calendar, TaskChecks::shared());
    ASSERT_EQ(next.entries().size(), 1);
    EXPECT_TRUE(next.entries().cbegin()->removed);
    const QStringList aside = QDir(dataFile({})).entryList({QStringLiteral("proto-meeting-tasks.broken-*.json")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readBytes(dataFile(aside[0])), damaged);
    EXPECT_TRUE(journal().contains(
        QStringLiteral("ОТКАЗ · задачи со встреч: файл proto-meeting-tasks.json не читается, отложил его как ") + aside[0] +
        QStringLiteral(" - перенёс задач: 1, не прочиталось 1")));
    next.add(5, QStringLiteral("Новая"), meeting);
    EXPECT_EQ(readBytes(dataFile(aside[0])), damaged) << "never written over";
    EXPECT_EQ(MeetingTasks::decode(readBytes(dataFile(MeetingTasks::fileName))).size(), 2);
}

TEST_F(MeetingTasksTest, TheChecksKeyTrimmedTextsAndReadOnlyAnArrayOfTexts) {
    TaskChecks& checks = TaskChecks::shared();
    checks.set(17, QStringLiteral("  Отчёт \n"), true);
    EXPECT_EQ(readBytes(dataFile(TaskChecks::fileName)), QByteArray("[\"17|Отчёт\"]")) << "compact";
    checks.set(17, QStringLiteral("Отчёт"), false);
    EXPECT_TRUE(checks.marked().isEmpty()) << "the same key without the blanks";
    checks.set(17, QStringLiteral("отчёт"), true);
    EXPECT_FALSE(checks.isMarked(17, QStringLiteral("Отчёт"))) << "case stays";
    EXPECT_FALSE(checks.isMarked(18, QStringLiteral("отчёт")));

    EXPECT_EQ(TaskChecks::decode(R"(["1|a","1|a","2|b"])"), (QSet<QString>{"1|a", "2|b"}));
    EXPECT_ANY_THROW(TaskChecks::decode(R"({"1|a":true})"));
    EXPECT_ANY_THROW(TaskChecks::decode(R"(["1|a",2])"));
}

} // namespace
} // namespace sorvel::test
