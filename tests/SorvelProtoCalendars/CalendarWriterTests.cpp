#include "../SorvelProtoTasks/TasksFixture.h"
#include "MemoryKeychain.h"
#include "Platform/Calendars/SystemCalendars.h"
#include "SorvelProto/Tasks/CalendarStore.h"
#include "SorvelProto/Tasks/CalendarWriter.h"
#include "SorvelProto/Tasks/CalendarWriterHooks.h"
#include "SorvelProto/Tasks/CalendarsState.h"
#include "SorvelProto/Tasks/YandexCalendar.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"

#include <QDirIterator>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using platform::SystemCalendars;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList ownFiles(const QString& root) {
    return QDir(root + QStringLiteral("/sorvel"))
        .entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
}

// The task store, the writer behind its hooks and the merged cache, all over the test home's vdir.
class CalendarWriterTest : public test::TasksTest {
protected:
    QString root = home.dataHome() + QStringLiteral("/calendars");
    SystemCalendars system{root};
    CalendarsState state{{[this](QDateTime day) { return system.events(day); },
                          [](QDateTime) -> QCoro::Task<QList<SystemEvent>> { co_return {}; },
                          [](QDateTime) -> QCoro::Task<QList<SystemEvent>> { co_return {}; }}};
    std::unique_ptr<CalendarWriter> writer;

    void SetUp() override {
        system.setClock([] { return QDateTime(QDate(2026, 3, 11), QTime(9, 0), QTimeZone::utc()); });
        system.requestAccess();
        writer = std::make_unique<CalendarWriter>(system, [this] { state.clear(); });
        CalendarWriterHooks& hooks = CalendarWriterHooks::shared();
        hooks.place = [this](int id, const QString& title, const QDateTime& day, const QString& source) {
            writer->place(id, title, day, source);
        };
        hooks.move = [this](int id, const QString& title, const QDateTime& day, const QString& source) {
            writer->move(id, title, day, source);
        };
        hooks.remove = [this](int id) { writer->remove(id); };
    }
    void TearDown() override { CalendarWriterHooks::shared() = {}; }

    void settle() {
        ASSERT_TRUE(test::waitUntil([this] { return !writer->busy(); }));
    }
    QList<SystemEvent> loaded(const QDateTime& day) {
        state.events(day);
        EXPECT_TRUE(test::waitUntil([&] { return state.cached(day.date()); }));
        return state.events(day);
    }
};

} // namespace

TEST_F(CalendarWriterTest, ATaskIsAddedMovedAndRemovedAsAnEventFileOfItsOwn) {
    CalendarStore store(dataFile(CalendarStore::fileName));
    // Off: nothing is written and nothing linked.
    const int quiet =
        store.addTask(QStringLiteral("Тихо"), day(2026, 3, 12), test::anna, QStringLiteral("Планёрка"));
    settle();
    EXPECT_TRUE(ownFiles(root).isEmpty());
    EXPECT_FALSE(writer->links().count(quiet));

    writer->setToSystem(true);
    const int id = store.addTask(QStringLiteral("Отправить смету, до пятницы"), day(2026, 3, 12), test::anna,
                                 QStringLiteral("Планёрка «Весна»"));
    settle();
    ASSERT_EQ(writer->links().count(id), 1u);
    const CalendarWriter::Link link = writer->links().at(id);
    EXPECT_TRUE(link.uid.startsWith(QStringLiteral("sorvel-task-%1-").arg(id)));
    EXPECT_EQ(link.systemEventID, QStringLiteral("sorvel/") + link.uid);
    EXPECT_EQ(writer->failure(), std::nullopt);

    const QString file = root + QStringLiteral("/sorvel/") + link.uid + QStringLiteral(".ics");
    EXPECT_EQ(readAll(file),
              QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//SORVEL//Proto//RU\r\nBEGIN:VEVENT\r\n"
                         "UID:") +
                  link.uid.toUtf8() +
                  QByteArray("\r\nDTSTAMP:20260311T090000Z\r\n"
                             "DTSTART:20260312T070000Z\r\n"
                             "DTEND:20260312T073000Z\r\n"
                             "SUMMARY:Отправить смету\\, до пятницы\r\n"
                             "DESCRIPTION:Задача из разбора встречи «Планёр\r\n"
                             " ка «Весна»». Поставлена в SORVEL.\r\n"
                             "END:VEVENT\r\nEND:VCALENDAR\r\n"));
    EXPECT_EQ(
        readAll(dataFile(CalendarWriter::fileName)),
        QStringLiteral("{\n  \"%1\": {\n    \"systemEventID\": \"sorvel\\/%2\",\n    \"uid\": \"%2\"\n  }\n}")
            .arg(id)
            .arg(link.uid)
            .toUtf8());

    QList<SystemEvent> events = loaded(day(2026, 3, 12));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].title, QStringLiteral("Отправить смету, до пятницы"));
    EXPECT_EQ(events[0].time, QStringLiteral("10:00"));
    EXPECT_EQ(events[0].minutes, 30);
    EXPECT_TRUE(events[0].fromSorvel);

    store.move(id, day(2026, 3, 13));
    settle();
    EXPECT_TRUE(readAll(file).contains("DTSTART:20260313T070000Z\r\nDTEND:20260313T073000Z\r\n"));
    EXPECT_TRUE(loaded(day(2026, 3, 12)).isEmpty());
    EXPECT_EQ(loaded(day(2026, 3, 13)).size(), 1);

    store.remove(id);
    settle();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(writer->links().count(id));
    EXPECT_EQ(readAll(dataFile(CalendarWriter::fileName)), QByteArray("{}"));
    EXPECT_TRUE(loaded(day(2026, 3, 13)).isEmpty());
}

TEST_F(CalendarWriterTest, ARemovalDuringASlowFirstWriteLeavesNoEvent) {
    writer->setToSystem(true);
    system.setWriteDelay(std::chrono::milliseconds(300));
    writer->place(1001, QStringLiteral("Быстро передумал"), day(2026, 3, 12), QStringLiteral("Вручную"));
    writer->move(1001, QStringLiteral("Быстро передумал"), day(2026, 3, 14), QStringLiteral("Вручную"));
    writer->remove(1001);
    settle();
    EXPECT_TRUE(ownFiles(root).isEmpty());
    EXPECT_FALSE(writer->links().count(1001));
}

TEST_F(CalendarWriterTest, AFailedRemovalIsKeptAndTriedAgainAtTheNextLaunch) {
    writer->setToSystem(true);
    writer->place(1001, QStringLiteral("Задача"), day(2026, 3, 12), QStringLiteral("Вручную"));
    settle();
    // The calendars folder taken away: the removal cannot reach the file.
    const QString aside = root + QStringLiteral(".away");
    ASSERT_TRUE(QDir().rename(root, aside));
    write(root, "x");
    system.refresh();
    writer->remove(1001);
    settle();
    ASSERT_TRUE(writer->links().count(1001));
    EXPECT_TRUE(writer->links().at(1001).removed);
    EXPECT_EQ(writer->failure(), QStringLiteral("Календарь компьютера не разрешён"));

    QFile::remove(root);
    ASSERT_TRUE(QDir().rename(aside, root));
    system.refresh();
    CalendarWriter next(system, [] {});
    next.retryLeftovers();
    ASSERT_TRUE(test::waitUntil([&] { return !next.busy(); }));
    EXPECT_TRUE(ownFiles(root).isEmpty());
    EXPECT_TRUE(next.links().empty());
}

TEST_F(CalendarWriterTest, AnUnreadableLinksFileIsKeptAsideAndNeverWrittenOver) {
    writer.reset();
    write(dataFile(CalendarWriter::fileName), "{\"1001\": {\"uid\": 7}}");
    writer = std::make_unique<CalendarWriter>(system, [] {});
    EXPECT_TRUE(writer->links().empty());
    QStringList aside;
    for (QDirIterator it(QFileInfo(dataFile(CalendarWriter::fileName)).absolutePath(),
                         {"proto-calendar-links.broken-*.json"}, QDir::Files);
         it.hasNext();)
        aside.append(it.next());
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(aside[0]), QByteArray("{\"1001\": {\"uid\": 7}}"));
    EXPECT_TRUE(journal().join('\n').contains(QStringLiteral("календарь: ")));

    writer->setToSystem(true);
    writer->place(1002, QStringLiteral("Новая"), day(2026, 3, 12), QStringLiteral("Вручную"));
    settle();
    EXPECT_TRUE(readAll(dataFile(CalendarWriter::fileName)).contains("\"1002\""));
    EXPECT_EQ(readAll(aside[0]), QByteArray("{\"1001\": {\"uid\": 7}}"));
}

TEST_F(CalendarWriterTest, TheStartIsTenOClockLocalOrTheNextMinuteThatExists) {
    EXPECT_EQ(CalendarWriter::start(QDateTime(QDate(2026, 3, 12), QTime(18, 30))),
              QDateTime(QDate(2026, 3, 12), QTime(10, 0)));
    // A zone whose clocks jump from 10:00 to 11:00 on the last Sunday of March.
    test::ScopedEnvironment jump;
    jump.set("TZ", "XST-3XDT-4,M3.5.0/10,M10.5.0/3");
    ::tzset();
    const QDateTime start = CalendarWriter::start(QDate(2026, 3, 29).startOfDay());
    EXPECT_EQ(start.time(), QTime(11, 0));
    EXPECT_EQ(start.date(), QDate(2026, 3, 29));
    jump.restore();
    ::tzset();
    EXPECT_EQ(CalendarWriter::note(QString()),
              QStringLiteral("Задача из разбора встречи «». Поставлена в SORVEL."));
    EXPECT_EQ(CalendarWriter::uidFor(1001, 4294967295u), QStringLiteral("sorvel-task-1001-4294967295"));
}

TEST_F(CalendarWriterTest, WithYandexOnATaskIsPutToTheWriteTargetAndDeletedAgain) {
    test::LoopbackHttpServer caldav;
    const auto defaults = UserDefaults::standard();
    defaults->setValue(YandexCalendar::serverKey, caldav.baseUrl().toString());
    UserDefaults::sync(*defaults);
    YandexCalendar& yandex = YandexCalendar::shared();
    yandex.setClient({std::make_shared<test::MemoryKeychain>(), {}, {}});
    caldav.enqueue(test::HttpResponse::text(
        "<multistatus "
        "xmlns=\"DAV:\"><response><href>/calendars/anna/main/</href><propstat><prop><resourcetype>"
        "<C:calendar/></resourcetype></prop></propstat></response></multistatus>",
        207));
    yandex.setLogin(QStringLiteral("anna"));
    yandex.connect(QStringLiteral("pw"));
    ASSERT_TRUE(test::waitUntil([&] { return yandex.connected(); }));

    writer->setToYandex(true);
    caldav.enqueue(test::HttpResponse::text("", 201));
    writer->place(1001, QStringLiteral("Созвониться"), day(2026, 3, 12), QStringLiteral("Планёрка"));
    settle();
    ASSERT_TRUE(writer->links().count(1001));
    const CalendarWriter::Link link = writer->links().at(1001);
    EXPECT_EQ(link.yandexPath, QStringLiteral("/calendars/anna/main/") + link.uid + QStringLiteral(".ics"));
    EXPECT_EQ(link.systemEventID, std::nullopt);
    EXPECT_EQ(writer->failure(), std::nullopt);
    const test::HttpRequest put = caldav.requests()[1];
    EXPECT_EQ(put.method, QByteArray("PUT"));
    EXPECT_EQ(put.target, link.yandexPath->toUtf8());
    EXPECT_TRUE(
        put.body.contains("DTSTART:20260312T070000Z\r\nDTEND:20260312T073000Z\r\nSUMMARY:Созвониться\r\n"));

    // The server lost it already: a 404 is a deletion all the same.
    caldav.enqueue(test::HttpResponse::text("", 404));
    writer->remove(1001);
    settle();
    EXPECT_EQ(caldav.requests()[2].method, QByteArray("DELETE"));
    EXPECT_FALSE(writer->links().count(1001));
    EXPECT_EQ(readAll(dataFile(CalendarWriter::fileName)), QByteArray("{}"));
}
