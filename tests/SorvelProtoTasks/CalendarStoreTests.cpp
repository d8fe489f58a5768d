// The task calendar's store over real files in the test's home: ids, the file's form, what a
// restore keeps, the operations, the demo tasks, and a damaged file set aside.
#include "SorvelProto/Tasks/CalendarStore.h"
#include "SorvelProto/Tasks/MeetingTasks.h"
#include "TasksFixture.h"

#include <QDir>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::CalendarStore;
using proto::ProtoTask;
using proto::Voice;

class CalendarStoreTest : public TasksTest {
protected:
    [[nodiscard]] QString path() const { return home.path() + QStringLiteral("/tasks/proto-tasks.json"); }
};

TEST_F(CalendarStoreTest, TheFileHoldsTheTasksInOrderWithSortedKeysAndReadsBack) {
    CalendarStore store(path());
    const Voice anna{100, QStringLiteral("Анна"), QColor("#336699")};
    EXPECT_EQ(store.addTask(QStringLiteral("Отчёт и/или план"), day(2026, 3, 12), Voice::me(), QStringLiteral("Планёрка")),
              1001);
    EXPECT_EQ(store.addMeeting(QStringLiteral("Созвон"), day(2026, 3, 13), QStringLiteral("10:00"), QStringLiteral("30:00")),
              1002)
        << "planned records share the counter";
    EXPECT_EQ(store.addTask(QStringLiteral("Проверить: тесты (Анна)"), day(2026, 3, 16), anna, QString()), 1003);
    store.setInProgress(1003, true);

    const char* const expected = R"json([
  {
    "day": "2026-03-11T21:00:00Z",
    "done": false,
    "id": 1001,
    "inProgress": false,
    "ownerID": 0,
    "ownerName": "Ты",
    "source": "Планёрка",
    "time": "—",
    "title": "Отчёт и/или план"
  },
  {
    "day": "2026-03-15T21:00:00Z",
    "done": false,
    "id": 1003,
    "inProgress": true,
    "ownerID": 100,
    "ownerName": "Анна",
    "source": "",
    "time": "—",
    "title": "Проверить: тесты (Анна)"
  }
])json";

    EXPECT_EQ(QString::fromUtf8(readBytes(path())), QString::fromUtf8(expected));

    CalendarStore again(path());
    ASSERT_EQ(again.tasks().size(), 2);
    EXPECT_EQ(again.tasks()[0].day, day(2026, 3, 12)) << "a Moscow midnight is the day before's 21:00 Z";
    EXPECT_EQ(again.tasks()[1].owner, (Voice{100, QStringLiteral("Анна"), Voice::shade(0.5)}))
        << "the colour is not stored";
    EXPECT_TRUE(again.tasks()[1].inProgress);
    ASSERT_EQ(again.records().size(), 1) << "planned records are kept beside the tasks";
    EXPECT_EQ(again.records()[0].id, 1002);
    EXPECT_EQ(again.records()[0].when, QStringLiteral("10:00"));
    EXPECT_EQ(again.addTask(QStringLiteral("Ещё"), day(2026, 3, 12), Voice::me(), QString()), 1005)
        << "restored from a largest id of 1003, the next is 1005";
}

TEST_F(CalendarStoreTest, ARestoreKeepsDoneOverInProgressAndReadsAMissingFlagAsNotInProgress) {
    write(path(), R"([{"day":"2026-03-11T21:00:00Z","done":true,"id":7,"inProgress":true,"ownerID":0,
                     "ownerName":"Ты","source":"","time":"07:14","title":"a"},
                    {"day":"2026-03-11T21:00:00Z","done":false,"id":1005,"ownerID":3,
                     "ownerName":"Олег","source":"s","time":"—","title":"b"}])");
    CalendarStore store(path());
    ASSERT_EQ(store.tasks().size(), 2);
    EXPECT_TRUE(store.tasks()[0].done);
    EXPECT_FALSE(store.tasks()[0].inProgress);
    EXPECT_FALSE(store.tasks()[1].inProgress);
    EXPECT_EQ(store.addTask(QStringLiteral("c"), now, Voice::me(), QString()), 1007);
}

TEST_F(CalendarStoreTest, OperationsChangeOnlyWhatTheySayAndUnknownIdsNothing) {
    CalendarStore store(path());
    const int a = store.addTask(QStringLiteral("a"), day(2026, 3, 12), Voice::me(), QStringLiteral("m"));
    const int b = store.addTask(QStringLiteral("b"), day(2026, 3, 13), Voice::me(), QStringLiteral("m"));

    store.setInProgress(a, true);
    store.setDone(a, true);
    EXPECT_TRUE(store.task(a)->done);
    EXPECT_FALSE(store.task(a)->inProgress) << "done ends in-progress";
    const QByteArray before = readBytes(path());
    store.setInProgress(a, true);
    EXPECT_FALSE(store.task(a)->inProgress) << "a done task is not put to work";
    EXPECT_EQ(readBytes(path()), before);
    store.setDone(a, false);
    EXPECT_FALSE(store.task(a)->done);
    EXPECT_FALSE(store.task(a)->inProgress);

    store.setInProgress(b, true);
    store.move(b, day(2026, 3, 20));
    const ProtoTask moved = *store.task(b);
    EXPECT_EQ(moved.day, day(2026, 3, 20));
    EXPECT_TRUE(moved.inProgress) << "a move keeps the flags";
    EXPECT_EQ(store.tasks().indexOf(moved), 1) << "and the task's place";

    store.move(999, day(2026, 4, 1));
    store.setDone(999, true);
    EXPECT_EQ(store.tasks().size(), 2);

    ProtoTask demo = proto::TaskData::tasks().at(1);
    EXPECT_TRUE(store.isDone(demo)) << "a task the store does not hold answers for itself";
    EXPECT_FALSE(store.isDone(store.tasks()[0]));

    store.remove(a);
    ASSERT_EQ(store.tasks().size(), 1);
    EXPECT_EQ(store.tasks()[0].id, b);
    EXPECT_EQ(CalendarStore(path()).tasks().size(), 1) << "every change is saved";
}

TEST_F(CalendarStoreTest, TheDemoTasksAreCountedOnlyWhileDemoDataIsOn) {
    const QList<ProtoTask> demo = proto::TaskData::madeOn(now);
    ASSERT_EQ(demo.size(), 12);
    EXPECT_EQ(demo[9].id, 10);
    EXPECT_EQ(demo[9].day, day(2026, 3, 9)) << "offset −2";
    EXPECT_EQ(demo[9].time, QStringLiteral("09:41"));
    EXPECT_EQ(demo[2].owner, Voice::me());
    EXPECT_EQ(proto::TaskData::tasks(day(2026, 3, 16)).size(), 2) << "two demo tasks five days on";

    CalendarStore store(path());
    store.addTask(QStringLiteral("a"), now, Voice::me(), QString());
    store.setDone(store.addTask(QStringLiteral("b"), now, Voice::me(), QString()), true);
    EXPECT_EQ(store.openCount(false), 1);
    EXPECT_EQ(store.openCount(true), 1 + 9) << "nine of the twelve demo tasks are open";
    EXPECT_EQ(store.tasks().size(), 2) << "demo tasks are never stored";
}

// A damaged file is kept aside once with a journal line, keeps every task that still reads and is
// never written over; ids go on above every id it held and every calendar task the meeting tasks
// remember, so no new task inherits an old one's link.
TEST_F(CalendarStoreTest, ADamagedFileKeepsWhatReadsAndItsIdsAreNotGivenAgain) {
    // The shared store is made from these files.
    if (!inAProcessOfItsOwn()) return;
    const QString tasks = dataFile(CalendarStore::fileName);
    const QByteArray damaged = R"([{"day":"2026-03-11T21:00:00Z","done":false,"id":1040,"ownerID":0,
                                   "ownerName":"Ты","source":"","time":"—","title":"a"},
                                  {"day":"11.03.2026","id":1007}])";
    write(tasks, damaged);
    write(dataFile(proto::MeetingTasks::fileName),
          R"([{"added":false,"calendarID":1052,"item":3,"kind":"mine","order":1,"removed":false,
               "text":"старое","touched":false}])");

    CalendarStore& store = CalendarStore::shared();
    ASSERT_EQ(store.tasks().size(), 1);
    EXPECT_EQ(store.tasks()[0].id, 1040);
    const QStringList aside = QDir(QFileInfo(tasks).absolutePath())
                                  .entryList({QStringLiteral("proto-tasks.broken-*.json")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8(R"(^proto-tasks\.broken-\d+\.json$)")).match(aside[0]).hasMatch())
        << aside[0].toStdString();
    EXPECT_EQ(readBytes(QFileInfo(tasks).absolutePath() + QLatin1Char('/') + aside[0]), damaged) << "kept as it was";
    EXPECT_TRUE(journal().contains(QStringLiteral("ОТКАЗ · задачи: файл proto-tasks.json не читается, отложил его как %1 - "
                                                  "перенёс задач: 1, не прочиталось 1")
                                       .arg(aside[0])))
        << journal().join('\n').toStdString();

    EXPECT_EQ(store.addTask(QStringLiteral("новая"), now, Voice::me(), QString()), 1053);
    EXPECT_EQ(CalendarStore::decode(readBytes(tasks)).size(), 2) << "the file holds the kept task and the new one";
}

} // namespace
} // namespace sorvel::test
