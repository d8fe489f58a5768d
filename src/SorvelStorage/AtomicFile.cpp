#include "AtomicFile.h"

#include "SorvelError.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::AtomicFile {
namespace {

void writeAll(int fd, const char* data, qsizetype size, const QString& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ForeignError::fromErrno(errno, path);
        }
        data += n;
        size -= n;
    }
}

} // namespace

QString temporarySibling(const QString& path, const QString& tag) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const QFileInfo info(path);
    const QString mark = tag + QString::number(random(), 36);
    QString name = QLatin1Char('.') + info.fileName() + mark;
    // A target name near the limit leaves no room for the marks: the temporary goes without it.
    if (QFile::encodeName(name).size() > NAME_MAX) name = QStringLiteral(".sorvel") + mark;
    return info.absolutePath() + QLatin1Char('/') + name;
}

void write(const QString& path, const QByteArray& bytes) {
    write(path, bytes, Options{});
}

void write(const QString& path, const QByteArray& bytes, const Options& options) {
    const QString folder = QFileInfo(path).absolutePath();
    if (options.createFolder && !QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) throw ForeignError::fromErrno(errno ? errno : EACCES, folder);
        ::chmod(QFile::encodeName(folder).constData(), options.folderMode);
    }

    const QString temporary = temporarySibling(path, QStringLiteral(".tmp-"));
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.mode);
    if (fd < 0) throw ForeignError::fromErrno(errno, temporary);
    bool stillOpen = true;
    try {
        // The umask must not loosen or tighten what the owner asked for.
        if (::fchmod(fd, options.mode) != 0) throw ForeignError::fromErrno(errno, temporary);
        writeAll(fd, bytes.constData(), bytes.size(), temporary);
        if (::fsync(fd) != 0) throw ForeignError::fromErrno(errno, temporary);
        stillOpen = false;
        if (::close(fd) != 0) throw ForeignError::fromErrno(errno, temporary);
    } catch (...) {
        if (stillOpen) ::close(fd);
        ::unlink(temporaryName.constData());
        throw;
    }
    if (::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporaryName.constData());
        throw ForeignError::fromErrno(error, path);
    }
    // The rename itself must reach the disk too.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace sorvel::AtomicFile
