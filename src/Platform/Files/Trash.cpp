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
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace sorvel::platform::Trash {
namespace {

constexpr int kMaximumNameAttempts = 10000;

struct Target {
    QString folder;
    // The info file's Path: absolute in the home trash, relative to the top directory elsewhere.
    QString pathValue;
};

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Where a path lies: its file system and the mount of it. Two mounts of one file system (a bind
// mount) share the device but not a rename, so the mount decides; kernels without mount ids in
// statx fall back to the device alone.
struct Mount {
    dev_t device = 0;
    std::optional<quint64> id;

    [[nodiscard]] bool same(const Mount& other) const {
        return device == other.device && (!id || !other.id || *id == *other.id);
    }
};

Mount mountOf(const QString& path, bool followLinks) {
    struct statx info {};
    const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, encoded(path).constData(), flags, STATX_BASIC_STATS | STATX_MNT_ID, &info) != 0)
        throw FileError(errno, path, FileAccess::writing);
    Mount mount{makedev(info.stx_dev_major, info.stx_dev_minor), std::nullopt};
    if (info.stx_mask & STATX_MNT_ID) mount.id = info.stx_mnt_id;
    return mount;
}

// The nearest folder at or above the path that exists, so the home trash's mount is known before
// anything of it is made.
QString nearestExisting(QString path) {
    while (!FileSystem::exists(path) && path != QLatin1String("/"))
        path = QFileInfo(path).path();
    return path;
}

// The highest folder above the item on the item's own mount, the item's folder resolved. An item
// that is a mount itself has no such folder: nothing can move it (EBUSY).
QString topDirectoryOf(const QString& resolvedFolder, const QString& item, const Mount& mount) {
    if (!mountOf(resolvedFolder, true).same(mount)) throw FileError(EBUSY, item, FileAccess::writing);
    QString top = resolvedFolder;
    while (top != QLatin1String("/")) {
        const QString parent = QFileInfo(top).path();
        if (!mountOf(parent, true).same(mount)) break;
        top = parent;
    }
    return top;
}

// "<top>/.Trash-<uid>"
QString ownTrash(const QString& topDirectory, uid_t uid) {
    const QString top = topDirectory == QLatin1String("/") ? QString() : topDirectory;
    return top + QStringLiteral("/.Trash-") + QString::number(uid);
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

void prepareTrash(const QString& trash) {
    prepareOwnFolder(trash);
    prepareOwnFolder(trash + QStringLiteral("/files"));
    prepareOwnFolder(trash + QStringLiteral("/info"));
}

// The item's path with the links of its folder resolved, so the top directory and the relative
// Path of the info file name the item where it really lies.
QString resolvedItem(const QString& item) {
    const QString folder = QFileInfo(item).path();
    const std::optional<QString> resolved = FileSystem::realPath(folder);
    if (!resolved) throw FileError(errno, folder, FileAccess::writing);
    return QDir::cleanPath(*resolved + QLatin1Char('/') + QFileInfo(item).fileName());
}

Target targetFor(const QString& item) {
    const Mount mount = mountOf(item, false);
    const QString home = homeTrash();
    const QString real = resolvedItem(item);
    const QString top = topDirectoryOf(QFileInfo(real).path(), item, mount);
    if (mountOf(nearestExisting(home), true).same(mount)) {
        FileSystem::makePath(home, 0700);
        prepareTrash(home);
        return {home, item};
    }
    const QString trash = topDirectoryTrash(top, ::getuid());
    try {
        prepareTrash(trash);
    } catch (const FileError&) {
        // The shared trash may refuse this user's folder; then the top directory's own trash.
        const QString own = ownTrash(top, ::getuid());
        if (trash == own) throw;
        prepareTrash(own);
        return {own, QDir(top).relativeFilePath(real)};
    }
    return {trash, QDir(top).relativeFilePath(real)};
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
    const QString shared = (topDirectory == QLatin1String("/") ? QString() : topDirectory) + QStringLiteral("/.Trash");
    struct stat info {};
    if (::lstat(encoded(shared).constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX))
        return shared + QLatin1Char('/') + QString::number(uid);
    return ownTrash(topDirectory, uid);
}

TrashEntry trash(const QString& path) {
    const QString item = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!FileSystem::exists(item)) throw FileError(ENOENT, item, FileAccess::writing);
    const Target target = targetFor(item);
    const QString& pathValue = target.pathValue;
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
