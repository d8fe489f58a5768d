#pragma once

#include "UniqueFd.h"

#include <QByteArray>
#include <mutex>

namespace sorvel::platform {

// The one writer of a pipe, safe from any thread: each write hands on all its bytes before it
// returns (resuming short writes and interrupted ones) while holding the writer's lock, so the
// bytes of concurrent writers never interleave. There is no time-out: a reader that stops
// reading holds the writer up.
class PipeWriter {
public:
    explicit PipeWriter(UniqueFd fd)
        : m_fd(std::move(fd)) {}

    // 0 when every byte went out; EBADF once closed; the errno of the write that failed otherwise
    // (EPIPE when the reader has gone: SIGPIPE must be ignored).
    int write(const QByteArray& bytes);
    // Closes the pipe once; the reader sees its end. Later calls do nothing.
    void close();
    [[nodiscard]] bool isClosed();

private:
    std::mutex m_lock;
    UniqueFd m_fd;
};

} // namespace sorvel::platform
