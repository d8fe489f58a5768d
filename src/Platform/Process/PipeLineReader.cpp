/*
 * Cuts what arrives on a pipe into lines whenever the event loop reports it readable. The notifier
 * calls readAvailable(), which splits each chunk at its line feeds and keeps the unfinished tail
 * in m_buffer for the next one. End of file or a failed read leads to end(), which closes the
 * descriptor before it reports.
 */
#include "PipeLineReader.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace sorvel::platform {
namespace {
constexpr qsizetype chunkSize = 64 * 1024;
// Read per wake-up, so a fast writer cannot hold the event loop.
constexpr qsizetype turnLimit = 1024 * 1024;
} // namespace

PipeLineReader::PipeLineReader(UniqueFd fd, std::function<void(QByteArray)> onLine,
                               std::function<void(int)> onEnd, QObject* parent)
    : QObject(parent)
    , m_fd(std::move(fd))
    , m_notifier(nullptr)
    , m_onLine(std::move(onLine))
    , m_onEnd(std::move(onEnd)) {
    ::fcntl(m_fd.get(), F_SETFL, ::fcntl(m_fd.get(), F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_fd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
}

PipeLineReader::~PipeLineReader() = default;

void PipeLineReader::discardRest() {
    m_discarding = true;
    m_buffer.clear();
}

void PipeLineReader::readAvailable() {
    char chunk[chunkSize];
    qsizetype turn = 0;
    // Sixteen full chunks reach the limit. Whatever is left keeps the pipe readable, so the
    // notifier fires again after other events had their turn.
    while (turn < turnLimit && m_fd.isOpen()) {
        const ssize_t count = ::read(m_fd.get(), chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR) continue;
            // The pipe is empty for now; a partial line stays in the buffer until the next
            // wake-up.
            if (errno == EAGAIN) return;
            end(errno);
            return;
        }
        if (count == 0) {
            if (!m_buffer.isEmpty() && !m_discarding) m_onLine(std::exchange(m_buffer, {}));
            end(0);
            return;
        }
        turn += count;
        if (m_discarding) continue;
        const char* data = chunk;
        const char* const stop = chunk + count;
        // Checked again after each line, since onLine may call discardRest(), and then the rest of
        // this chunk must not be handed on.
        while (data < stop && !m_discarding) {
            const char* feed = static_cast<const char*>(std::memchr(data, '\n', size_t(stop - data)));
            if (!feed) {
                m_buffer.append(data, stop - data);
                break;
            }
            // Chunks "ab" and "c\n\nd" hand on "abc", skip the empty line and leave "d" in the
            // buffer.
            m_buffer.append(data, feed - data);
            data = feed + 1;
            if (!m_buffer.isEmpty()) m_onLine(std::exchange(m_buffer, {}));
        }
    }
}

void PipeLineReader::end(int error) {
    m_notifier->setEnabled(false);
    m_fd.reset();
    m_buffer.clear();
    // Moved out before the call, so it runs at most once.
    if (m_onEnd) std::exchange(m_onEnd, {})(error);
}

} // namespace sorvel::platform
