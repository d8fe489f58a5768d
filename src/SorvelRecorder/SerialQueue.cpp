/*
 * Runs posted closures one after another on the event loop of one owned thread, entered through a
 * context object that lives there; the destructor drains, then joins.
 */
#include "SerialQueue.h"

namespace sorvel::recorder {

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_context(new QObject) {
    // The kernel keeps 15 bytes of a thread name: "sorvel.<area>" tells the queues apart.
    m_thread.setObjectName((QStringLiteral("sorvel.") + m_label.section(QLatin1Char('.'), -1)).left(15));
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

SerialQueue::~SerialQueue() {
    QObject* context = m_context;
    // Queued behind all earlier posts, so those still run; the context is deleted on the thread it
    // belongs to.
    QMetaObject::invokeMethod(
        context,
        [context] {
            delete context;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
}

void SerialQueue::post(std::function<void()> work) {
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

bool SerialQueue::isCurrent() const {
    return QThread::currentThread() == &m_thread;
}

} // namespace sorvel::recorder
