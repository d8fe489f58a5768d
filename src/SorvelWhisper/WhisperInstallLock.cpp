/*
 * Takes an exclusive flock on a file under the root and hands it out as an object whose destructor
 * closes the descriptor, which ends the lock.
 */
#include "WhisperInstallLock.h"

#include "WhisperError.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sorvel::whisper {

WhisperInstallLock::~WhisperInstallLock() {
    ::close(m_fd);
}

QCoro::Task<std::unique_ptr<WhisperInstallLock>> WhisperInstallLock::acquire(QString root,
                                                                             std::stop_token stop) {
    if (!QDir().mkpath(root)) throw ForeignError::fromErrno(EACCES, root);
    const QByteArray path = QFile::encodeName(root + QStringLiteral("/.whisper-runtime.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw ForeignError::fromErrno(errno, QFile::decodeName(path));
    // From here the object owns the descriptor, so a throw in the wait below closes it too.
    std::unique_ptr<WhisperInstallLock> lock(new WhisperInstallLock(fd));
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw ForeignError::fromErrno(errno, QFile::decodeName(path));
        if (stop.stop_requested()) throw CancellationError();
        // Suspends instead of blocking the thread; a stop is noticed after the pause, up to about
        // 200 ms late.
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(200));
        co_await pause;
    }
    co_return lock;
}

} // namespace sorvel::whisper
