#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QThread;

namespace sorvel::async {

// Posted work run in order, one item at a time, on a long-lived thread with an event loop
// ("company.dumo.sorvel.<module>.<area>"). Several queues may share one thread: each keeps its own
// order, and their items take turns. Timers may be put on context(). The thread ends with the last
// queue on it.
class SerialQueue {
public:
    // A queue on a thread of its own, named "sorvel.<area>".
    explicit SerialQueue(QString label);
    // A queue on host's thread.
    SerialQueue(QString label, const SerialQueue& host);
    // Runs what was posted before, then leaves the thread (ending it when no queue is left on it).
    // On the queue's own thread (another queue keeping it alive) it drops what is still posted.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    [[nodiscard]] const QString& label() const { return m_label; }
    void post(std::function<void()> work);
    [[nodiscard]] bool isCurrent() const;
    [[nodiscard]] QObject* context() const { return m_context; }
    [[nodiscard]] QThread* thread() const;

private:
    class Thread;

    QString m_label;
    std::shared_ptr<Thread> m_thread;
    QObject* m_context;
};

} // namespace sorvel::async
