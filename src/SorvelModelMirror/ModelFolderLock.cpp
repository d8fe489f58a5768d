/*
 * Takes an exclusive flock on a lock file and ties it to an object's lifetime: the destructor
 * closes the descriptor, which releases the lock. acquire() polls from a coroutine and can be
 * stopped, while hold() blocks its thread. Each call opens the file anew, so a thread that already
 * has the lock and calls hold() on the same file waits for itself forever.
 */
#include "ModelFolderLock.h"

#include "ModelArchiveDownload.h"
#include "SorvelStorage/SorvelError.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sorvel::mirror {

ModelFolderLock::~ModelFolderLock() {
    ::close(m_fd);
}

int ModelFolderLock::open(const QString& lockFile) {
    const QString folder = QFileInfo(lockFile).absolutePath();
    if (!QDir().mkpath(folder)) throw ForeignError::fromErrno(EACCES, folder);
    // O_CLOEXEC keeps started programs from inheriting the descriptor, and the lock with it.
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw ForeignError::fromErrno(errno, lockFile);
    return fd;
}

QCoro::Task<std::unique_ptr<ModelFolderLock>> ModelFolderLock::acquire(QString lockFile,
                                                                       std::stop_token stop) {
    std::unique_ptr<ModelFolderLock> lock(new ModelFolderLock(open(lockFile)));
    // The lock is tried before the stop check, so a free lock is granted even after a stop
    // request.
    while (::flock(lock->m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) throw ForeignError::fromErrno(errno, lockFile);
        if (stop.stop_requested()) throw ModelArchiveDownload::cancelledError();
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(200));
        co_await pause;
    }
    co_return lock;
}

std::unique_ptr<ModelFolderLock> ModelFolderLock::hold(const QString& lockFile) {
    std::unique_ptr<ModelFolderLock> lock(new ModelFolderLock(open(lockFile)));
    while (::flock(lock->m_fd, LOCK_EX) != 0)
        if (errno != EINTR) throw ForeignError::fromErrno(errno, lockFile);
    return lock;
}

} // namespace sorvel::mirror
