/*
 * Wraps POSIX calls so that callers pass QString paths, which are encoded for the kernel on each
 * call. Queries answer a failure with an empty optional, false or EntryKind::none, while reading,
 * making folders and writing throw FileError with the errno. Queries built on lstat describe the
 * entry itself and those built on stat what a link leads to, so a dangling link exists yet has no
 * size. Nothing is remembered between calls, so an answer may be outdated by the time a caller
 * acts on it.
 */
#include "FileSystem.h"

#include "FileError.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::platform::FileSystem {
namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

EntryKind entryKind(const QString& path) {
    struct stat info {};
    if (::lstat(encoded(path).constData(), &info) != 0) return EntryKind::none;
    if (S_ISREG(info.st_mode)) return EntryKind::file;
    if (S_ISDIR(info.st_mode)) return EntryKind::directory;
    if (S_ISLNK(info.st_mode)) return EntryKind::symlink;
    return EntryKind::other;
}

bool isDirectory(const QString& path) {
    struct stat info {};
    return ::stat(encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0;
}

QDateTime modificationDate(const struct stat& info) {
    // The integer division drops whatever is finer than a millisecond: 12 s and 345678901 ns give
    // 12345.
    const qint64 ms = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

std::optional<QDateTime> modificationDate(const QString& path) {
    struct stat info {};
    if (::stat(encoded(path).constData(), &info) != 0) return std::nullopt;
    return modificationDate(info);
}

std::optional<QString> realPath(const QString& path) {
    char resolved[PATH_MAX];
    if (!::realpath(encoded(path).constData(), resolved)) return std::nullopt;
    return QFile::decodeName(resolved);
}

std::optional<qint64> size(const QString& path) {
    struct stat info {};
    if (::stat(encoded(path).constData(), &info) != 0) return std::nullopt;
    return qint64(info.st_size);
}

std::optional<FileIdentity> identity(const QString& path) {
    struct stat info {};
    if (::stat(encoded(path).constData(), &info) != 0) return std::nullopt;
    // Nanoseconds are kept because two writes within one millisecond would look the same through
    // modificationDate().
    return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

QByteArray readAll(const QString& path) {
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileError(errno, path, FileAccess::reading);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw FileError(error, path, FileAccess::reading);
    }
    // Opening a folder read-only succeeds, so it has to be turned away here.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw FileError(EISDIR, path, FileAccess::reading);
    }
    QByteArray bytes;
    // The size is a hint only: the file may grow or shrink while it is read.
    bytes.reserve(qsizetype(info.st_size) + 1);
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            // A signal came before any byte was read, so nothing is lost by trying again.
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw FileError(error, path, FileAccess::reading);
        }
        bytes.append(chunk, n);
    }
    ::close(fd);
    return bytes;
}

void makePath(const QString& path, mode_t mode) {
    const QByteArray full = encoded(path);
    struct stat info {};
    if (::stat(full.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return;
        throw FileError(ENOTDIR, path, FileAccess::writing);
    }
    // Make each missing step from the top down; one made meanwhile by someone else is fine.
    for (qsizetype i = 1; i <= full.size(); ++i) {
        // A step ends before a slash or at the end of the path: "/a/b" gives "/a" at i = 2 and
        // "/a/b" at i = 4. Starting at 1 keeps the leading slash from producing an empty step.
        if (i < full.size() && full[i] != '/') continue;
        const QByteArray step = full.left(i);
        if (::mkdir(step.constData(), mode) == 0 || errno == EEXIST) {
            // EEXIST does not say what stands there. stat follows links, so a link to a folder
            // passes as a step and a file does not.
            if (::stat(step.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
                throw FileError(ENOTDIR, QFile::decodeName(step), FileAccess::writing);
            continue;
        }
        throw FileError(errno, QFile::decodeName(step), FileAccess::writing);
    }
}

void writeAll(int descriptor, const QByteArray& bytes, const QString& path) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(descriptor, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(errno, path, FileAccess::writing);
        }
        // After a short write the rest goes in the next round: 4 of 10 bytes taken leaves 6.
        data += n;
        left -= n;
    }
}

} // namespace sorvel::platform::FileSystem
