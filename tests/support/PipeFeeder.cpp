#include "PipeFeeder.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <unistd.h>

namespace sorvel::test {

PipeFeeder::PipeFeeder(const QString& fifo, QByteArray pcm, int bytesPerSecond, bool loop,
                       std::chrono::milliseconds piece)
    : m_pcm(std::move(pcm))
    , m_bytesPerSecond(bytesPerSecond)
    , m_loop(loop)
    // Whole frames of 16-bit mono or stereo samples.
    , m_piece(std::max<qsizetype>(
          4,
          std::min<qsizetype>(qsizetype(bytesPerSecond * piece.count() / 1000), PIPE_BUF) & ~qsizetype(3))) {
    // Non-blocking open fails at once when the source is not reading, rather than hanging.
    const int descriptor = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        throw std::runtime_error("cannot open the pipe source's FIFO " + fifo.toStdString() + ": " +
                                 std::strerror(errno));
    // Writes stay non-blocking: a source that stops reading (no one records) must not keep stop() waiting.
    m_start = std::chrono::steady_clock::now();
    m_thread = std::thread([this, descriptor] { run(descriptor); });
}

PipeFeeder::~PipeFeeder() {
    stop();
}

void PipeFeeder::stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void PipeFeeder::run(int descriptor) {
    // A sound card hands its pieces over on its own clock whatever the load. A feeder that waits
    // its turn among busy threads hands them over late (a third of a second, on a loaded machine),
    // and the source's sound comes late with them: so it takes a real-time turn where it may.
    const sched_param realtime{.sched_priority = 1};
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime);
    const qsizetype piece = m_piece;
    const auto start = m_start;
    qint64 sent = 0;
    qsizetype at = 0;
    while (!m_stop && !m_pcm.isEmpty()) {
        if (at >= m_pcm.size()) {
            if (!m_loop) break;
            at = 0;
        }
        const qsizetype size = std::min(piece, m_pcm.size() - at);
        // Like a sound card, a piece is handed over once its last sample is due.
        std::this_thread::sleep_until(
            start + std::chrono::microseconds((sent + size) * 1'000'000 / m_bytesPerSecond));
        const ssize_t written = ::write(descriptor, m_pcm.constData() + at, size_t(size));
        if (written < 0 && errno == EAGAIN) {
            pollfd wait{descriptor, POLLOUT, 0};
            ::poll(&wait, 1, 20);
            continue;
        }
        // Pieces are below PIPE_BUF, so a write takes all of one or none of it.
        if (written != size) break;
        at += size;
        sent += size;
        timespec used{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        m_cpuSeconds = double(used.tv_sec) + double(used.tv_nsec) * 1e-9;
    }
    ::close(descriptor);
    m_finished = true;
}

} // namespace sorvel::test
