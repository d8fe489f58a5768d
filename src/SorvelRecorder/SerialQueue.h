#pragma once

#include <QString>
#include <QThread>
#include <functional>

namespace sorvel::recorder {

// The recorder's serial queues ("company.dumo.sorvel.recorder.<area>"): one thread with an event
// loop running posted work in order, one item at a time. Timers may be put on context().
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Runs what was posted before, then ends the thread. Must not run on the queue itself.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    [[nodiscard]] const QString& label() const { return m_label; }
    void post(std::function<void()> work);
    [[nodiscard]] bool isCurrent() const;
    [[nodiscard]] QObject* context() const { return m_context; }

private:
    QString m_label;
    QThread m_thread;
    QObject* m_context;
};

} // namespace sorvel::recorder
