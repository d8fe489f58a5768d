/*
 * Runs posted work through queued calls to a context object living on the queue's thread. Queues
 * on one thread share its ownership, and each has its own context, so one can be removed while the
 * others go on.
 */
#include "SerialQueue.h"

#include <QSemaphore>
#include <QThread>

namespace sorvel::async {

class SerialQueue::Thread {
public:
    // Takes the label's last dotted part: one ending in ".transcription" gives "sorvel.transcri".
    explicit Thread(const QString& label) {
        // The kernel keeps 15 bytes of a thread name: "sorvel.<area>" tells the threads apart.
        m_thread.setObjectName((QStringLiteral("sorvel.") + label.section(QLatin1Char('.'), -1)).left(15));
        m_thread.start();
    }
    ~Thread() {
        // The loop must have ended before m_thread is destroyed, as destroying a running QThread
        // aborts the program.
        m_thread.quit();
        m_thread.wait();
    }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    QThread* get() { return &m_thread; }

private:
    QThread m_thread;
};

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_thread(std::make_shared<Thread>(m_label))
    , m_context(new QObject) {
    m_context->moveToThread(m_thread->get());
}

SerialQueue::SerialQueue(QString label, const SerialQueue& host)
    : m_label(std::move(label))
    , m_thread(host.m_thread)
    , m_context(new QObject) {
    m_context->moveToThread(m_thread->get());
}

SerialQueue::~SerialQueue() {
    // Waiting here would deadlock, since the release could only run on this very thread.
    if (isCurrent()) {
        delete m_context;
        return;
    }
    // Queued behind everything posted so far.
    QSemaphore done;
    QObject* context = m_context;
    QMetaObject::invokeMethod(
        context,
        [context, &done] {
            delete context;
            done.release();
        },
        Qt::QueuedConnection);
    // Keeps the semaphore alive until the queued call has used it, and the thread until the
    // context is gone.
    done.acquire();
}

void SerialQueue::post(std::function<void()> work) {
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

bool SerialQueue::isCurrent() const {
    return QThread::currentThread() == m_thread->get();
}

QThread* SerialQueue::thread() const {
    return m_thread->get();
}

} // namespace sorvel::async
