#include "Trash.h"

#include "FileError.h"
#include "FileSystem.h"
#include "NoReplace.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::platform::Trash {
namespace {

constexpr int kMaximumNameAttempts = 10000;

struct Target {
    QString folder;
    // Empty for the home trash, whose Path values are absolute.
    QString topDirectory;
};

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

dev_t deviceOf(const QString& path, bool followLinks) {
    struct stat info {};
    const int result =
        followLinks ? ::stat(encoded(path).constData(), &info) : ::lstat(encoded(path).constData(), &info);
    if (result != 0) throw FileError(errno, path, FileAccess::writing);
    return info.st_dev;
}

// The nearest folder at or above the path that exists, so the home trash's device is known before
// anything of it is made.
QString nearestExisting(QString path) {
    while (!FileSystem::exists(path) && path != QLatin1String("/"))
        path = QFileInfo(path).path();
    return path;
}

QString topDirectoryOf(const QString& folder, dev_t device) {
    const std::optional<QString> resolved = FileSystem::realPath(folder);
    if (!resolved) throw FileError(errno, folder, FileAccess::writing);
    QString top = *resolved;
    while (top != QLatin1String("/")) {
        const QString parent = QFileInfo(top).path();
        if (deviceOf(parent, true) != device) break;
        top = parent;
    }
    return top;
}

// A trash folder of our own: made 0700 when missing, and refused when it is a link or someone
// else's, since items would otherwise land where another user can reach them.
void prepareOwnFolder(const QString& folder) {
    if (::mkdir(encoded(folder).constData(), 0700) != 0 && errno != EEXIST)
        throw FileError(errno, folder, FileAccess::writing);
    struct stat info {};
    if (::lstat(encoded(folder).constData(), &info) != 0) throw FileError(errno, folder, FileAccess::writing);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw FileError(EACCES, folder, FileAccess::writing);
}

void prepareSubfolders(const QString& trash) {
    prepareOwnFolder(trash + QStringLiteral("/files"));
    prepareOwnFolder(trash + QStringLiteral("/info"));
}

Target targetFor(const QString& path) {
    const dev_t device = deviceOf(path, false);
    const QString home = homeTrash();
    if (deviceOf(nearestExisting(home), true) == device) {
        FileSystem::makePath(home + QStringLiteral("/files"), 0700);
        FileSystem::makePath(home + QStringLiteral("/info"), 0700);
        prepareSubfolders(home);
        return {home, {}};
    }
    const QString top = topDirectoryOf(QFileInfo(path).path(), device);
    const QString trash = topDirectoryTrash(top, ::getuid());
    prepareOwnFolder(trash);
    prepareSubfolders(trash);
    return {trash, top};
}

// "name", then "name.2.ext", "name.3.ext" …: the extension stays last so file managers still know
// the kind of the trashed item.
QString candidateName(const QString& name, int attempt) {
    if (attempt == 1) return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString number = QLatin1Char('.') + QString::number(attempt);
    if (dot <= 0) return name + number;
    return name.left(dot) + number + name.mid(dot);
}

QByteArray infoText(const QString& pathValue, const QDateTime& deletionDate) {
    return QByteArrayLiteral("[Trash Info]\nPath=") + encoded(pathValue).toPercentEncoding("/") +
           QByteArrayLiteral("\nDeletionDate=") +
           deletionDate.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}

// Creating the info file with O_EXCL is what reserves the name in this trash.
bool reserveInfo(const QString& infoPath, const QByteArray& text) {
    const int fd = ::open(encoded(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw FileError(errno, infoPath, FileAccess::writing);
    }
    try {
        FileSystem::writeAll(fd, text, infoPath);
        if (::fsync(fd) != 0) throw FileError(errno, infoPath, FileAccess::writing);
    } catch (...) {
        ::close(fd);
        ::unlink(encoded(infoPath).constData());
        throw;
    }
    ::close(fd);
    return true;
}

} // namespace

QString homeTrash() {
    return storage::Xdg::dataHome() + QStringLiteral("/Trash");
}

QString topDirectoryTrash(const QString& topDirectory, uid_t uid) {
    const QString top = topDirectory == QLatin1String("/") ? QString() : topDirectory;
    const QString shared = top + QStringLiteral("/.Trash");
    struct stat info {};
    if (::lstat(encoded(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX))
        return shared + QLatin1Char('/') + QString::number(uid);
    return top + QStringLiteral("/.Trash-") + QString::number(uid);
}

TrashEntry trash(const QString& path) {
    const QString item = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!FileSystem::exists(item)) throw FileError(ENOENT, item, FileAccess::writing);
    const Target target = targetFor(item);
    const QString pathValue =
        target.topDirectory.isEmpty() ? item : QDir(target.topDirectory).relativeFilePath(item);
    const QString name = QFileInfo(item).fileName();

    for (int attempt = 1; attempt <= kMaximumNameAttempts; ++attempt) {
        const QString candidate = candidateName(name, attempt);
        const QString infoPath =
            target.folder + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
        const QString trashedPath = target.folder + QStringLiteral("/files/") + candidate;
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime deletionDate(now.date(),
                                     QTime(now.time().hour(), now.time().minute(), now.time().second()));
        if (!reserveInfo(infoPath, infoText(pathValue, deletionDate))) continue;
        try {
            NoReplace::rename(item, trashedPath);
        } catch (const FileError& error) {
            ::unlink(encoded(infoPath).constData());
            // A leftover in files/ without its info file still holds the name.
            if (error.posixCode() == EEXIST) continue;
            throw;
        }
        return {item, trashedPath, infoPath, deletionDate};
    }
    throw FileError(EEXIST, item, FileAccess::writing);
}

void restore(const TrashEntry& entry) {
    NoReplace::rename(entry.trashedPath, entry.originalPath);
    // The item is back; an info file that cannot be removed is only a stale line in the trash view.
    ::unlink(encoded(entry.infoPath).constData());
}

} // namespace sorvel::platform::Trash
