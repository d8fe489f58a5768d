#include "PipeWriter.h"

#include <cerrno>

namespace sorvel::platform {

int PipeWriter::write(const QByteArray& bytes) {
    const std::lock_guard guard(m_lock);
    if (!m_fd.isOpen()) return EBADF;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t count = ::write(m_fd.get(), data, size_t(left));
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += count;
        left -= count;
    }
    return 0;
}

void PipeWriter::close() {
    const std::lock_guard guard(m_lock);
    m_fd.reset();
}

bool PipeWriter::isClosed() {
    const std::lock_guard guard(m_lock);
    return !m_fd.isOpen();
}

} // namespace sorvel::platform
