#pragma once

#include "UniqueFd.h"

#include <QByteArray>
#include <deque>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace sorvel::platform {

// The one writer of a pipe, safe from any thread, that never waits for the reader: a write hands
// the pipe what it takes at once (the pipe is non-blocking) and queues the rest, which the event
// loop of the thread that made the writer drains as the reader takes it. Each write's bytes are
// queued whole and in order under the writer's lock, so concurrent writers never interleave. A
// reader that stops reading only makes the queue grow: whoever started it ends it by its own
// deadlines, and the queue goes with the pipe.
class PipeWriter {
public:
    // Made and destroyed on a thread with an event loop, which drains the queue.
    explicit PipeWriter(UniqueFd fd);
    ~PipeWriter();
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    // 0 when the bytes were taken or queued; EBADF once closed; the errno of the write that failed
    // otherwise, now or for an earlier queued one (EPIPE when the reader has gone: SIGPIPE must be
    // ignored). Nothing of a failed write is queued.
    int write(const QByteArray& bytes);
    // Closes the pipe once the queue is written, so the reader sees every line, then its end.
    // Later writes fail with EBADF; later calls do nothing.
    void close();
    // Drops what is queued and closes at once (the reader has gone, or will never read again).
    // Call it on the thread that made the writer.
    void discard();
    [[nodiscard]] bool isClosed();
    // Bytes written but not yet taken by the pipe.
    [[nodiscard]] qsizetype queued();

private:
    // With the lock held: writes the queue's head on until the pipe is full; false on a failure.
    bool writeQueued();
    void drain();
    void arm();
    void closeNow();

    std::mutex m_lock;
    UniqueFd m_fd;
    std::deque<QByteArray> m_queue;
    // Bytes of the queue's head already written.
    qsizetype m_headWritten = 0;
    qsizetype m_queuedBytes = 0;
    bool m_closing = false;
    int m_failure = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace sorvel::platform
