#include "SorvelProto/Tasks/CalendarWriter.h"
#include "SorvelProto/Tasks/CalendarsState.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

SystemEvent event(const QString& id, const QString& title, const QDateTime& start, int guests = 0,
                  std::optional<QString> call = std::nullopt) {
    return {id, title, SystemEvent::clock(start), start, 30, guests, false, std::move(call)};
}

QStringList ids(const QList<SystemEvent>& events) {
    QStringList out;
    for (const SystemEvent& e : events)
        out.append(e.id);
    return out;
}

QCoro::Task<QList<SystemEvent>> after(int ms, QList<SystemEvent> events) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    co_return events;
}

QCoro::Task<QList<SystemEvent>> none(QDateTime) {
    co_return {};
}

} // namespace

TEST(CalendarsStateTest, MergeKeepsSourceOrderForOneStartAndTheFirstOfEachTimeAndTitle) {
    const QDateTime nine(QDate(2026, 12, 8), QTime(9, 0));
    const QDateTime ten = nine.addSecs(3600);
    const QList<SystemEvent> merged = CalendarsState::merge(
        {event("mac-10", "Планёрка", ten), event("mac-9", "Обзор", nine)},
        {event("google-10", "ПЛАНЁРКА", ten), event("google-10b", "Другое", ten)},
        {event("yandex-10", "планёрка", ten), event("yandex-9", "Обзор", nine.addSecs(60))});
    EXPECT_EQ(ids(merged), (QStringList{"mac-9", "yandex-9", "mac-10", "google-10b"}));

    const struct {
        SystemEvent event;
        const char* key;
        const char* meta;
    } rows[] = {
        {event("a", "Встреча С Аней", ten), "10:00|встреча с аней", "Встреча"},
        {event("b", "x", ten, 1), "10:00|x", "1 участника"},
        {event("c", "x", ten, 5, QStringLiteral("Телемост")), "10:00|x", "5 участника · Телемост"},
        {event("d", "x", nine, 0, QStringLiteral("Zoom")), "09:00|x", "Zoom"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CalendarsState::dedupeKey(row.event), QString::fromUtf8(row.key));
        EXPECT_EQ(CalendarsState::meta(row.event), QString::fromUtf8(row.meta));
    }
}

TEST(CalendarsStateTest, TroubleLineNamesTheSourcesThatCannotBeRead) {
    const struct {
        bool google, yandex, system;
        const char* line;
    } cases[] = {
        {false, false, false, ""},
        {true, false, true,
         "Не удалось прочитать Google и календари этого компьютера. Возможно, доступ отозван - зайди в "
         "настройки и "
         "подключись заново."},
        {true, true, true,
         "Не удалось прочитать Google и Яндекс и календари этого компьютера. Возможно, доступ отозван - "
         "зайди в "
         "настройки и подключись заново."},
        {false, true, false,
         "Не удалось прочитать Яндекс. Возможно, доступ отозван - зайди в настройки и подключись заново."},
    };
    for (const auto& item : cases)
        EXPECT_EQ(CalendarTrouble::line(CalendarTrouble::sources(item.google, item.yandex, item.system)),
                  QString::fromUtf8(item.line));
}

TEST(CalendarsStateTest, AClearingDuringALoadNeverLetsTheOlderReadStay) {
    test::TestHome home;
    const QDateTime day = QDate(2026, 12, 8).startOfDay();
    for (const bool askedAgain : {true, false}) {
        int calls = 0;
        CalendarsState::Sources sources{
            [&calls, day](QDateTime) {
                ++calls;
                // The first read is slow and sees the calendar before the write.
                return calls == 1 ? after(200, {event("before", "До записи", day.addSecs(36000))})
                                  : after(10, {event("after", "После записи", day.addSecs(36000))});
            },
            &none, &none};
        CalendarsState state(sources);
        EXPECT_TRUE(state.events(day).isEmpty());
        EXPECT_TRUE(state.events(day).isEmpty());
        EXPECT_EQ(calls, 1) << "two asks of one day start one load";
        QTimer::singleShot(50, &state, [&] {
            state.clear();
            if (askedAgain) state.events(day);
        });
        ASSERT_TRUE(test::waitUntil([&] { return state.cached(day.date()) && !state.loading(day.date()); }));
        test::spin(std::chrono::milliseconds(300));
        EXPECT_EQ(ids(state.events(day)), QStringList{"after"}) << askedAgain;
        EXPECT_EQ(calls, 2);
    }
}

TEST(CalendarsStateTest, RemindDefaultsAndIsStored) {
    test::TestHome home;
    CalendarsState state({&none, &none, &none});
    EXPECT_EQ(state.remind(), QStringLiteral("за 5 минут"));
    state.setRemind(QStringLiteral("не напоминать"));
    EXPECT_EQ(state.remind(), QStringLiteral("не напоминать"));
}
