#include "HttpStream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace sorvel::test {

void HttpStream::write(QByteArray data) {
    send(Op::write, std::move(data));
}

void HttpStream::finish() {
    send(Op::finish, {});
}

void HttpStream::abort() {
    send(Op::abort, {});
}

void HttpStream::send(Op op, QByteArray data) {
    Sink sink;
    {
        std::lock_guard lock(m_mutex);
        if (!m_sink) {
            m_pending.append({op, std::move(data)});
            return;
        }
        sink = m_sink;
    }
    sink(op, std::move(data));
}

void HttpStream::attach(Sink sink) {
    QList<std::pair<Op, QByteArray>> pending;
    {
        std::lock_guard lock(m_mutex);
        m_sink = sink;
        m_attached = true;
        pending.swap(m_pending);
    }
    for (auto& [op, data] : pending)
        sink(op, std::move(data));
}

void HttpStream::markClosedByClient() {
    std::lock_guard lock(m_mutex);
    m_closedByClient = true;
}

bool HttpStream::attached() const {
    std::lock_guard lock(m_mutex);
    return m_attached;
}

bool HttpStream::closedByClient() const {
    std::lock_guard lock(m_mutex);
    return m_closedByClient;
}

bool HttpStream::waitUntilAttached(std::chrono::milliseconds timeout) const {
    return waitFor([this] { return attached(); }, timeout);
}

bool HttpStream::waitUntilClosedByClient(std::chrono::milliseconds timeout) const {
    return waitFor([this] { return closedByClient(); }, timeout);
}

bool HttpStream::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
    // The client may live on this thread, so its events keep flowing while we wait.
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

} // namespace sorvel::test
