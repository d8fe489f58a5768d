#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace sorvel::platform {

// File operations that never replace what stands at the target: a name taken in the meantime
// fails with EEXIST (a FileError with code 516) instead of being overwritten.
namespace NoReplace {

// renameat2(RENAME_NOREPLACE). Where the file system refuses the flag, a file (or link) moves by
// link and unlink; a folder then fails with EOPNOTSUPP rather than risk a replace.
void rename(const QString& from, const QString& to);

// A new file with the bytes, whole or not at all: written to a hidden temporary sibling (named as
// AtomicFile names its temporaries, so a store's sweep finds one a kill left), flushed, then
// linked into place (renameat2 where hard links are refused). Readers never see it half made.
// The mode is narrowed by the umask, as for any new file of the user's.
void createFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644);

// A new folder; EEXIST when anything stands at the path.
void createDirectory(const QString& path, mode_t mode = 0755);

} // namespace NoReplace
} // namespace sorvel::platform
