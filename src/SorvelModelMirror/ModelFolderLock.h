#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <stop_token>

namespace sorvel::mirror {

// An exclusive flock on a lock file in a models folder that the application and the worker of
// either flavour share, so two of them never replace the same files at once. The file itself is
// never deleted; the kernel drops the lock when its holder dies.
class ModelFolderLock {
public:
    ~ModelFolderLock();
    ModelFolderLock(const ModelFolderLock&) = delete;
    ModelFolderLock& operator=(const ModelFolderLock&) = delete;

    // Waits, polling without blocking the thread, until the lock is free; throws the cancelled URL
    // error when stopped first, a ForeignError when the file cannot be made.
    static QCoro::Task<std::unique_ptr<ModelFolderLock>> acquire(QString lockFile, std::stop_token stop = {});
    // Blocks until the lock is free: for holders that keep it only for a moment.
    static std::unique_ptr<ModelFolderLock> hold(const QString& lockFile);

private:
    explicit ModelFolderLock(int fd)
        : m_fd(fd) {}
    static int open(const QString& lockFile);

    int m_fd;
};

} // namespace sorvel::mirror
