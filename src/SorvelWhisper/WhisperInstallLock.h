#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <stop_token>

namespace sorvel::whisper {

// An exclusive lock on the models root (".whisper-runtime.lock", flock), so the application and
// the worker of either flavour never install into the shared folders at the same time. The
// kernel drops it when the holder dies.
class WhisperInstallLock {
public:
    ~WhisperInstallLock();
    WhisperInstallLock(const WhisperInstallLock&) = delete;
    WhisperInstallLock& operator=(const WhisperInstallLock&) = delete;

    // Waits, polling, until the lock is free; throws CancellationError when stopped first.
    static QCoro::Task<std::unique_ptr<WhisperInstallLock>> acquire(QString root, std::stop_token stop);

private:
    explicit WhisperInstallLock(int fd)
        : m_fd(fd) {}
    int m_fd;
};

} // namespace sorvel::whisper
