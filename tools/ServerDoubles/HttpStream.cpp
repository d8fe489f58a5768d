/*
 * Carries body operations from writers on any thread to the attached connection and holds them in
 * a list until there is one. One mutex guards the sink, the list and both flags, and the waiting
 * methods poll those flags.
 */
#include "HttpStream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace sorvel::doubles {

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
    std::lock_guard lock(m_mutex);
    // The sink runs with the mutex held, so it must not call back into the stream. After detach()
    // operations collect in the list again.
    if (m_sink)
        m_sink(op, std::move(data));
    else
        m_pending.append({op, std::move(data)});
}

void HttpStream::attach(Sink sink) {
    std::lock_guard lock(m_mutex);
    m_sink = std::move(sink);
    m_attached = true;
    // Replayed under the same lock, so a write from another thread cannot get ahead.
    for (auto& [op, data] : m_pending)
        m_sink(op, std::move(data));
    m_pending.clear();
}

void HttpStream::detach() {
    std::lock_guard lock(m_mutex);
    m_sink = nullptr;
}

void HttpStream::markClosedByClient() {
    std::lock_guard lock(m_mutex);
    m_closedByClient = true;
}

bool HttpStream::attached() const {
    std::lock_guard lock(m_mutex);
    // Stays true after detach().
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
        // Asked once more, since the condition may have come true during the last pause.
        if (deadline.hasExpired()) return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

} // namespace sorvel::doubles
