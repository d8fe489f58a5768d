/*
 * Puts files and folders in place so that the kernel itself refuses a taken name, leaving no gap
 * between a check and the act. Moving asks for a no-replace rename first and falls back on a hard
 * link for anything but a folder. Creating a file works the other way round: the bytes are
 * finished under a temporary name, then published by hard link, with the rename as fallback.
 */
#include "NoReplace.h"

#include "FileError.h"
#include "FileSystem.h"
#include "SorvelStorage/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::platform::NoReplace {
namespace {

// These errors mean a link cannot be made here. EEXIST is left out, so a taken name fails at once.
bool hardLinksRefused(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

} // namespace

void rename(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    const int error = errno;
    if (error != EINVAL) throw FileError(error, from, FileAccess::writing);

    // EINVAL also means "into its own subfolder"; only a refused flag may fall back.
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0) throw FileError(errno, from, FileAccess::writing);
    if (S_ISDIR(info.st_mode)) {
        // Moving "/a" to "/a/b" keeps EINVAL, while "/a" to "/ab" reports EOPNOTSUPP.
        const bool intoItself = to.startsWith(from + QLatin1Char('/'));
        throw FileError(intoItself ? EINVAL : EOPNOTSUPP, from, FileAccess::writing);
    }
    // linkat without AT_SYMLINK_FOLLOW links a symbolic link itself, not its target.
    if (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), 0) != 0)
        throw FileError(errno, from, FileAccess::writing);
    // Both names exist for a moment. If the old one cannot be removed, the new one is taken back
    // so the item is not left in two places.
    if (::unlink(source.constData()) != 0) {
        const int unlinkError = errno;
        ::unlink(target.constData());
        throw FileError(unlinkError, from, FileAccess::writing);
    }
}

void createFile(const QString& path, const QByteArray& bytes, mode_t mode) {
    // Named as every atomic write's temporary, with this process's id, so the folder's own sweep
    // knows one a kill left.
    const QString temporary = AtomicFile::temporaryPath(path);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const QByteArray target = QFile::encodeName(path);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) throw FileError(errno, path, FileAccess::writing);
    try {
        FileSystem::writeAll(fd, bytes, path);
        // Flushed before the link, so the final name does not appear ahead of its contents on
        // disk.
        if (::fsync(fd) != 0) throw FileError(errno, path, FileAccess::writing);
    } catch (...) {
        ::close(fd);
        ::unlink(temporaryName.constData());
        throw;
    }
    ::close(fd);

    int error = 0;
    if (::link(temporaryName.constData(), target.constData()) == 0) {
        ::unlink(temporaryName.constData());
        return;
    }
    error = errno;
    if (hardLinksRefused(error)) {
        if (::renameat2(AT_FDCWD, temporaryName.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return;
        // The later error replaces the first: EPERM from the link, then EEXIST from the rename, is
        // reported as EEXIST.
        error = errno;
    }
    ::unlink(temporaryName.constData());
    throw FileError(error, path, FileAccess::writing);
}

void createDirectory(const QString& path, mode_t mode) {
    // Makes one level only; a missing parent fails with ENOENT.
    if (::mkdir(QFile::encodeName(path).constData(), mode) != 0)
        throw FileError(errno, path, FileAccess::writing);
}

} // namespace sorvel::platform::NoReplace
