// The task calendar's day model over a large library: the busy days (which the month panel reads
// after every store change) and one day's content, against one walk of the library that reads
// every record's date.
#include "SorvelProto/Tasks/CalendarDay.h"

#include <QTimeZone>
#include <benchmark/benchmark.h>

namespace {

using namespace sorvel::proto;

constexpr int recordCount = 10'000;
constexpr int taskCount = 1'000;

// Records 2.5 hours apart ending now, and tasks one a day around now.
const CalendarData::Sources& sources() {
    static const CalendarData::Sources made = [] {
        CalendarData::Sources built;
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < recordCount; ++i) {
            Item item;
            item.id = 1000 + i;
            item.date = now.addSecs(-qint64(i) * 9000);
            item.title = QStringLiteral("Запись %1").arg(i);
            built.items.append(item);
        }
        for (int i = 0; i < taskCount; ++i) {
            ProtoTask task;
            task.id = 100000 + i;
            task.title = QStringLiteral("Задача %1").arg(i);
            task.day = now.addDays(i - taskCount / 2);
            task.done = i % 3 == 0;
            built.tasks.append(task);
        }
        return built;
    }();
    return made;
}

void BM_BusyDates(benchmark::State& state) {
    const CalendarData::Sources& from = sources();
    for (auto _ : state) benchmark::DoNotOptimize(CalendarData::busyDates(from));
}
BENCHMARK(BM_BusyDates)->Unit(benchmark::kMillisecond);

void BM_OneDay(benchmark::State& state) {
    const CalendarData::Sources& from = sources();
    const QDateTime day = QDateTime::currentDateTime().addDays(-30);
    for (auto _ : state) benchmark::DoNotOptimize(CalendarData::day(day, from));
}
BENCHMARK(BM_OneDay)->Unit(benchmark::kMillisecond);

// The yardstick: one pass over the library reading each record's date as a local calendar day.
void BM_WalkReadingEveryDate(benchmark::State& state) {
    const CalendarData::Sources& from = sources();
    for (auto _ : state) {
        qint64 sum = 0;
        for (const Item& item : from.items) sum += item.date.toLocalTime().date().toJulianDay();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WalkReadingEveryDate)->Unit(benchmark::kMillisecond);

} // namespace
