/*
 * Carries a job to a pool thread or a given thread, then brings the suspended coroutine back to
 * the thread it left, using throwaway objects as the addresses for queued calls.
 */
#include "OffThread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QThreadPool>

namespace sorvel::async::detail {

void Hop::await_suspend(std::coroutine_handle<> awaiting) {
    // The awaiting thread's anchor: the resumption is queued to it, so it runs on that thread.
    auto* home = new QObject;
    auto run = [job = std::move(*job), home, awaiting]() mutable {
        job();
        // Frees what the job holds on this thread, before the coroutine can be resumed and run on
        // at the same time.
        job = nullptr;
        QMetaObject::invokeMethod(
            home,
            [home, awaiting] {
                home->deleteLater();
                awaiting.resume();
            },
            Qt::QueuedConnection);
    };
    if (!thread) {
        QThreadPool::globalInstance()->start(std::move(run));
        return;
    }
    auto* runner = new QObject;
    runner->moveToThread(thread);
    QMetaObject::invokeMethod(
        runner,
        [runner, run = std::move(run)]() mutable {
            runner->deleteLater();
            run();
        },
        Qt::QueuedConnection);
}

} // namespace sorvel::async::detail
