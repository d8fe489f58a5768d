#include "AtomicFile.h"

#include "SaveSteps.h"
#include "SorvelError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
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

// When a process started, in seconds since 1970; nothing when there is no such process.
std::optional<double> processStart(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
    // The command name in parentheses may hold spaces: the fields start after its last ')'.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int startTimeField = 22 - 3;
    if (fields.size() <= startTimeField) return std::nullopt;
    static const std::optional<qint64> boot = []() -> std::optional<qint64> {
        QFile system(QStringLiteral("/proc/stat"));
        if (!system.open(QIODevice::ReadOnly)) return std::nullopt;
        for (const QByteArray& entry : system.readAll().split('\n'))
            if (entry.startsWith("btime ")) return entry.mid(6).trimmed().toLongLong();
        return std::nullopt;
    }();
    if (!boot) return std::nullopt;
    return double(*boot) + fields[startTimeField].toDouble() / double(::sysconf(_SC_CLK_TCK));
}

void syncFolder(const QString& folder) {
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// A name of the folder with that prefix and extension that is already the file.
std::optional<QString> earlierName(const QString& folder, const QString& prefix, const QString& extension,
                                   const struct stat& file) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return std::nullopt;
    std::optional<QString> found;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(extension)) continue;
        struct stat named {};
        const QString path = folder + QLatin1Char('/') + name;
        if (::lstat(QFile::encodeName(path).constData(), &named) == 0 && named.st_dev == file.st_dev &&
            named.st_ino == file.st_ino) {
            found = path;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool noLinksHere(int error) {
    return error == EPERM || error == EXDEV || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

} // namespace

std::optional<Identity> identityOf(const QString& path) {
    struct stat named {};
    if (::stat(QFile::encodeName(path).constData(), &named) != 0) return std::nullopt;
    return Identity{named.st_dev, named.st_ino};
}

QString keepAside(const QString& path, const QString& prefix, const QString& stem, const QString& extension) {
    const QByteArray from = QFile::encodeName(path);
    struct stat file {};
    if (::stat(from.constData(), &file) != 0) throw ForeignError::fromErrno(errno, path);
    const QString folder = QFileInfo(path).absolutePath();
    if (const auto earlier = earlierName(folder, prefix, extension, file)) return *earlier;
    for (int n = 1; n <= 100; ++n) {
        const QString target = folder + QLatin1Char('/') + prefix + stem +
                               (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + extension;
        if (::link(from.constData(), QFile::encodeName(target).constData()) == 0) {
            syncFolder(folder);
            return target;
        }
        const int error = errno;
        if (error == EEXIST) continue;
        if (!noLinksHere(error) || !S_ISREG(file.st_mode)) throw ForeignError::fromErrno(error, target);
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) throw ForeignError::fromErrno(EACCES, path);
        const QByteArray bytes = source.readAll();
        try {
            write(target, bytes, {.mode = 0600, .createFolder = false, .replace = false});
            return target;
        } catch (const ForeignError& failure) {
            if (failure.code() != EEXIST) throw;
        }
    }
    throw ForeignError::fromErrno(EEXIST, folder + QLatin1Char('/') + prefix + stem + extension);
}

// What ".", ".tmp-", a process id, "-" and 64 random bits in base 36 take at the most.
constexpr int temporaryMarks = 1 + 5 + 10 + 1 + 13;

QString fittingName(const QString& fileName, int reserve) {
    const QByteArray bytes = fileName.toUtf8();
    qsizetype kept = std::max<qsizetype>(0, NAME_MAX - reserve);
    if (bytes.size() <= kept) return fileName;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (kept > 0 && (uchar(bytes[kept]) & 0xC0) == 0x80)
        --kept;
    return QString::fromUtf8(bytes.first(kept));
}

QString temporaryPath(const QString& path) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + fittingName(info.fileName(), temporaryMarks) +
           QStringLiteral(".tmp-") + QString::number(::getpid()) + QLatin1Char('-') +
           QString::number(random(), 36);
}

std::optional<Temporary> temporaryOf(const QString& fileName) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\.(.+)\\.tmp-([0-9]{1,10})-[0-9a-z]+$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch()) return std::nullopt;
    const qint64 pid = match.captured(2).toLongLong();
    if (pid < 1 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
    Temporary temporary{match.captured(1), pid};
    // A cut keeps whole characters: up to three bytes under what fits.
    temporary.cut = temporary.target.toUtf8().size() > NAME_MAX - temporaryMarks - 4;
    return temporary;
}

bool isLeftover(const QFileInfo& temporary, qint64 pid) {
    // Ours are being written now; a second name of an older file (a link) must not pass for an
    // earlier holder of our id.
    if (pid == ::getpid()) return false;
    if (!temporary.isFile() || temporary.isSymLink() || temporary.ownerId() != ::geteuid()) return false;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return true;
    const auto started = processStart(pid);
    if (!started) return false;
    // The boot time is whole seconds: allow for it before calling the process too young.
    return *started > double(temporary.lastModified().toSecsSinceEpoch()) + 2;
}

int sweep(const QString& folder, const std::function<bool(const Temporary&)>& belongs) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return 0;
    QStringList leftovers;
    // Only hidden names are looked at closer: a folder of many files costs one listing.
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.' || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)) continue;
        const QString name = QFile::decodeName(entry->d_name);
        const std::optional<Temporary> temporary = temporaryOf(name);
        if (!temporary || !belongs(*temporary)) continue;
        const QFileInfo info(folder + QLatin1Char('/') + name);
        if (isLeftover(info, temporary->pid)) leftovers.append(info.filePath());
    }
    ::closedir(dir);
    int removed = 0;
    for (const QString& path : leftovers)
        if (::unlink(QFile::encodeName(path).constData()) == 0) ++removed;
    return removed;
}

int sweep(const QString& path) {
    const QFileInfo info(path);
    const QString target = fittingName(info.fileName(), temporaryMarks);
    return sweep(info.absolutePath(), [&](const Temporary& temporary) { return temporary.target == target; });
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

    const QString temporary = temporaryPath(path);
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
    SaveSteps::reached("temporary written");
    if (options.beforeReplace) {
        try {
            options.beforeReplace();
        } catch (...) {
            ::unlink(temporaryName.constData());
            throw;
        }
    }
    if (options.over) {
        const auto standing = identityOf(path);
        if (standing && *standing != *options.over) {
            ::unlink(temporaryName.constData());
            throw ForeignError::fromErrno(EEXIST, path);
        }
    }
    const int renamed =
        options.replace ? ::rename(temporaryName.constData(), QFile::encodeName(path).constData())
                        : ::renameat2(AT_FDCWD, temporaryName.constData(), AT_FDCWD,
                                      QFile::encodeName(path).constData(), RENAME_NOREPLACE);
    if (renamed != 0) {
        const int error = errno;
        ::unlink(temporaryName.constData());
        throw ForeignError::fromErrno(error, path);
    }
    // The rename itself must reach the disk too.
    syncFolder(folder);
}

} // namespace sorvel::AtomicFile
