#include "Platform/Calendars/VdirCalendars.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace sorvel::platform;

namespace {

// 5,000 events over a year, every fifth a weekly series started in January.
QString vdir() {
    static QTemporaryDir dir;
    static const bool made = [] {
        const QString folder = dir.path() + QStringLiteral("/work");
        QDir().mkpath(folder);
        for (int n = 0; n < 5000; ++n) {
            const QDate day = QDate(2026, 1, 1).addDays(n % 365);
            const QByteArray start = day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "T" +
                                     QByteArray::number(100000 + (n % 8) * 10000);
            QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:e" +
                              QByteArray::number(n) + "\r\nDTSTART;TZID=Europe/Moscow:" + start +
                              "\r\nDURATION:PT30M\r\nSUMMARY:Встреча " + QByteArray::number(n) + "\r\n";
            if (n % 5 == 0) text += "RRULE:FREQ=WEEKLY\r\n";
            text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
            QFile file(folder + QStringLiteral("/e%1.ics").arg(n));
            file.open(QIODevice::WriteOnly);
            file.write(text);
        }
        return true;
    }();
    Q_UNUSED(made);
    return dir.path();
}

void BM_EventsOfADay(benchmark::State& state) {
    const QList<VdirCalendar> calendars = VdirCalendars::list(vdir());
    const QDate day(2026, 12, 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            VdirCalendars::read(calendars, day.startOfDay(), day.addDays(1).startOfDay()));
}
BENCHMARK(BM_EventsOfADay)->Unit(benchmark::kMillisecond);

void BM_PlainReadOfTheFiles(benchmark::State& state) {
    const QString folder = vdir() + QStringLiteral("/work");
    for (auto _ : state) {
        qint64 bytes = 0;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
            QFile file(folder + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly)) bytes += file.readAll().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_PlainReadOfTheFiles)->Unit(benchmark::kMillisecond);

} // namespace
