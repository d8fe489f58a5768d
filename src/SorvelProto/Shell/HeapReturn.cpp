#include "HeapReturn.h"

#include "Journal/Trace.h"
#include "Processing/ImportQueue.h"
#include "Processing/ProcessingState.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"

#include <QFile>
#include <QObject>
#include <malloc.h>

namespace sorvel::proto::HeapReturn {
namespace {

bool running = false;

// The process's anonymous resident memory in KiB, 0 when /proc does not say.
qint64 anonymousKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

QCoro::Task<> giveBackNow(QString after) {
    auto trimming = async::offThread([] {
        const qint64 before = anonymousKiB();
        malloc_trim(0);
        return before - anonymousKiB();
    });
    const qint64 returned = co_await std::move(trimming);
    running = false;
    Trace::write(Trace::Kind::state, QStringLiteral("память: после %1 отдал системе %2 МБ")
                                         .arg(after)
                                         .arg(double(returned) / 1024, 0, 'f', 1));
}

} // namespace

void tune() {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    mallopt(M_ARENA_MAX, 4);
}

void giveBack(const QString& after) {
    if (running) return;
    running = true;
    async::detach(giveBackNow(after), QStringLiteral("память: возврат системе"));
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
}

} // namespace sorvel::proto::HeapReturn
