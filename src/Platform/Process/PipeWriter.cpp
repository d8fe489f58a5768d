/*
 * Sends bytes into a non-blocking pipe and queues what the pipe refuses. write() tries at once; if
 * bytes remain, arm() enables the notifier, and drain() carries on from the thread that made the
 * writer. The queue, its counters and the closing and failure state are shared under m_lock.
 * m_headWritten is an offset into the queue's front element, so it returns to 0 whenever that
 * element goes.
 */
#include "PipeWriter.h"

#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <fcntl.h>

namespace sorvel::platform {

PipeWriter::PipeWriter(UniqueFd fd)
    : m_fd(std::move(fd)) {
    // Without a descriptor there is no notifier; write() answers EBADF before it could reach
    // arm().
    if (!m_fd.isOpen()) return;
    const int flags = ::fcntl(m_fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(m_fd.get(), F_SETFL, flags | O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd.get(), QSocketNotifier::Write);
    // Enabled only while bytes wait: a pipe with room is always writable and would wake the event
    // loop without end.
    m_notifier->setEnabled(false);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { drain(); });
}

PipeWriter::~PipeWriter() {
    // The notifier goes before the descriptor it watches.
    m_notifier.reset();
}

int PipeWriter::write(const QByteArray& bytes) {
    const std::lock_guard guard(m_lock);
    // Asked before m_closing, because closeNow() sets that too and callers would get EBADF instead
    // of the real errno.
    if (m_failure) return m_failure;
    if (m_closing || !m_fd.isOpen()) return EBADF;
    if (bytes.isEmpty()) return 0;
    const bool idle = m_queue.empty();
    m_queue.push_back(bytes);
    m_queuedBytes += bytes.size();
    // Behind bytes already queued nothing may go out first.
    if (!idle) return 0;
    if (!writeQueued()) {
        const int failure = m_failure;
        closeNow();
        return failure;
    }
    if (!m_queue.empty()) arm();
    return 0;
}

bool PipeWriter::writeQueued() {
    while (!m_queue.empty()) {
        const QByteArray& head = m_queue.front();
        const ssize_t count =
            ::write(m_fd.get(), head.constData() + m_headWritten, size_t(head.size() - m_headWritten));
        if (count < 0) {
            if (errno == EINTR) continue;
            // A full pipe is no failure: the rest stays queued for the notifier.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            m_failure = errno;
            return false;
        }
        // If 4 bytes of a 10-byte head are taken, the next write starts at offset 4 with 6 bytes.
        m_headWritten += count;
        m_queuedBytes -= count;
        if (m_headWritten == head.size()) {
            m_queue.pop_front();
            m_headWritten = 0;
        }
    }
    return true;
}

void PipeWriter::drain() {
    const std::lock_guard guard(m_lock);
    if (!m_fd.isOpen()) {
        m_notifier->setEnabled(false);
        return;
    }
    if (!writeQueued()) {
        closeNow();
        return;
    }
    if (!m_queue.empty()) return;
    m_notifier->setEnabled(false);
    // close() was called while bytes were still queued; the last of them is out now.
    if (m_closing) closeNow();
}

// With the lock held. The notifier belongs to the thread that made the writer; from any other,
// that thread sets it to what the queue needs once it runs.
void PipeWriter::arm() {
    if (QThread::currentThread() == m_notifier->thread()) {
        m_notifier->setEnabled(true);
        return;
    }
    // The notifier is the call's context, so Qt drops the call if the notifier is destroyed first.
    // The state is read anew under the lock, as the queue may have been cleared or the pipe closed
    // by then.
    QMetaObject::invokeMethod(
        m_notifier.get(),
        [this] {
            const std::lock_guard guard(m_lock);
            m_notifier->setEnabled(m_fd.isOpen() && !m_queue.empty());
        },
        Qt::QueuedConnection);
}

// With the lock held.
void PipeWriter::closeNow() {
    m_queue.clear();
    m_headWritten = 0;
    m_queuedBytes = 0;
    m_closing = true;
    if (m_notifier && QThread::currentThread() == m_notifier->thread()) m_notifier->setEnabled(false);
    m_fd.reset();
}

void PipeWriter::close() {
    const std::lock_guard guard(m_lock);
    if (m_closing) return;
    m_closing = true;
    // Otherwise the pipe stays open and drain() closes it after the last byte.
    if (m_queue.empty()) closeNow();
}

void PipeWriter::discard() {
    const std::lock_guard guard(m_lock);
    closeNow();
}

bool PipeWriter::isClosed() {
    const std::lock_guard guard(m_lock);
    return m_closing || !m_fd.isOpen();
}

qsizetype PipeWriter::queued() {
    const std::lock_guard guard(m_lock);
    return m_queuedBytes;
}

} // namespace sorvel::platform
