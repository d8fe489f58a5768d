#include "SystemLoad.h"

#include "SorvelStorage/Async/Detach.h"
#include "Trace.h"

#include <QFile>
#include <QRegularExpression>
#include <cstdlib>
#include <optional>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace sorvel::proto::SystemLoad {
namespace {

struct Sample {
    double used;
    double time;
};
std::optional<Sample> previous;

QCoro::Task<> loadLoop(sorvel::Clock clock) {
    for (;;) {
        auto pause = clock.sleep(std::chrono::seconds(300));
        co_await pause;
        Trace::write(Trace::Kind::state, QStringLiteral("нагрузка: ") + line());
    }
}

} // namespace

void watch(sorvel::Clock clock) {
    static bool started = false;
    if (started) return;
    started = true;
    appCPUPercent();
    async::detach(loadLoop(std::move(clock)), QStringLiteral("нагрузка: замеры"));
}

QString format(double appCpuPercent, qint64 footprint, double load, qint64 freeMemory) {
    // The C number format: a full stop as the decimal sign, whatever the locale.
    return QString::asprintf("приложение %.0f%% ЦП, %lld МБ · система %.1f, свободно %lld МБ", appCpuPercent,
                             static_cast<long long>(footprint), load, static_cast<long long>(freeMemory));
}

QString line() {
    return format(appCPUPercent(), footprintMB(), systemLoad(), freeMemoryMB());
}

double appCPUPercent() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    const double used = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
                        double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    const double time = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    double result = 0;
    if (previous && time > previous->time) result = (used - previous->used) / (time - previous->time) * 100;
    previous = Sample{used, time};
    return result;
}

qint64 footprintMB() {
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() < 2) return 0;
    bool ok = false;
    const qint64 pages = fields[1].toLongLong(&ok);
    return ok ? pages * ::sysconf(_SC_PAGESIZE) / 1'048'576 : 0;
}

double systemLoad() {
    double averages[3] = {};
    return ::getloadavg(averages, 3) >= 1 ? averages[0] : 0;
}

qint64 freeMemoryMB() {
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    qint64 kilobytes = 0;
    int found = 0;
    for (const QByteArray& row : file.readAll().split('\n')) {
        if (row.startsWith("MemFree:") || row.startsWith("Inactive:")) {
            const QList<QByteArray> fields = row.simplified().split(' ');
            if (fields.size() >= 2) {
                kilobytes += fields[1].toLongLong();
                ++found;
            }
        }
    }
    return found == 2 ? kilobytes / 1024 : 0;
}

} // namespace sorvel::proto::SystemLoad
