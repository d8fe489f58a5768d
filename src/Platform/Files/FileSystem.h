#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace sorvel::platform {

// Small file-system calls that report failures as FileError (with the errno), which Qt's own
// file classes do not.
namespace FileSystem {

enum class EntryKind { none, file, directory, symlink, other };

// What stands at the path itself, links not followed.
EntryKind entryKind(const QString& path);
// A folder, or a link to one.
bool isDirectory(const QString& path);
// Anything at the path, a dangling link included.
bool exists(const QString& path);
// The content modification time, links followed; nothing when it cannot be read.
std::optional<QDateTime> modificationDate(const QString& path);
// The modification time of stat() results, to the millisecond, in UTC.
QDateTime modificationDate(const struct stat& info);
// The path with every link resolved (realpath); nothing when a step is missing or dangling.
std::optional<QString> realPath(const QString& path);
// The size in bytes, links followed; nothing when it cannot be read.
std::optional<qint64> size(const QString& path);

// Which file stands at a path: a file written anew or renamed over it differs in one of these.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
// Links followed; nothing when it cannot be read.
std::optional<FileIdentity> identity(const QString& path);

// The whole file; throws FileError (reading).
QByteArray readAll(const QString& path);
// The folder and its missing parents, each made with the mode; throws FileError (writing) naming
// the folder that could not be made. An existing folder is fine; anything else at a step fails.
void makePath(const QString& path, mode_t mode = 0755);
// The bytes to a descriptor, whatever short writes happen; throws FileError (writing).
void writeAll(int descriptor, const QByteArray& bytes, const QString& path);

} // namespace FileSystem
} // namespace sorvel::platform
