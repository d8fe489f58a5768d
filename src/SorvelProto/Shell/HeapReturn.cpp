#include "HeapReturn.h"

#include "Journal/Trace.h"
#include "Processing/ImportQueue.h"
#include "Processing/ProcessingState.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"

#include <QFile>
#include <QObject>
#include <QTimer>
#include <limits>
#include <malloc.h>

namespace sorvel::proto::HeapReturn {
namespace {

bool running = false;
// Anonymous KiB after the last return.
qint64 kept = 0;

// The process's anonymous resident memory in KiB, 0 when /proc does not say.
qint64 anonymousKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

struct Returned {
    qint64 kept = 0;
    // -1: not tried, the growth was under the bar.
    qint64 returned = -1;
};

QCoro::Task<> giveBackNow(QString text, qint64 growthKiB, qint64 journalKiB) {
    auto trimming = async::offThread([growthKiB, since = kept] {
        const qint64 before = anonymousKiB();
        if (before - since < growthKiB) return Returned{since, -1};
        malloc_trim(0);
        const qint64 after = anonymousKiB();
        return Returned{after, before - after};
    });
    const Returned done = co_await std::move(trimming);
    running = false;
    kept = done.kept;
    if (done.returned >= journalKiB)
        Trace::write(Trace::Kind::state, QStringLiteral("память: %1 отдал системе %2 МБ")
                                             .arg(text)
                                             .arg(double(done.returned) / 1024, 0, 'f', 1));
}

void start(const QString& text, qint64 growthKiB, qint64 journalKiB) {
    if (running) return;
    running = true;
    async::detach(giveBackNow(text, growthKiB, journalKiB), QStringLiteral("память: возврат системе"));
}

} // namespace

void tune() {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    mallopt(M_ARENA_MAX, 4);
}

void giveBack(const QString& after) {
    start(QStringLiteral("после ") + after, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min());
}

bool returning() {
    return running;
}

void settle() {
    // A look a minute returns a few MiB of a page's churn each time; only a large return, an
    // import's or a long call's last steps, is worth a journal line.
    start(QStringLiteral("за время работы"), settleGrowthKiB, 16 * 1024);
}

void watch() {
    static int inWork = 0;
    inWork = ImportQueue::shared().inWork();
    QObject::connect(&ImportQueue::shared(), &ImportQueue::jobsChanged, &ImportQueue::shared(), [] {
        const int now = ImportQueue::shared().inWork();
        if (inWork > 0 && now == 0) giveBack(QStringLiteral("очереди"));
        inWork = now;
    });
    QObject::connect(&ProcessingState::shared(), &ProcessingState::busyChanged, &ProcessingState::shared(),
                     [] {
                         if (!ProcessingState::shared().isBusy()) giveBack(QStringLiteral("разбора записи"));
                     });
    auto* looks = new QTimer(&ImportQueue::shared());
    looks->setInterval(std::chrono::seconds(settleIntervalSeconds));
    QObject::connect(looks, &QTimer::timeout, looks, [] { settle(); });
    looks->start();
}

} // namespace sorvel::proto::HeapReturn
