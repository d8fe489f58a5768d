#pragma once

#include <QDateTime>
#include <QString>
#include <sys/types.h>

namespace sorvel::platform {

// One item in a trash: where it came from, where it lies now and its ".trashinfo" file, which is
// all an undo needs.
struct TrashEntry {
    QString originalPath;
    QString trashedPath;
    QString infoPath;
    // Local time, whole seconds, as written into the info file.
    QDateTime deletionDate;

    friend bool operator==(const TrashEntry&, const TrashEntry&) = default;
};

// The freedesktop.org trash, as file managers show it. An item is only ever renamed into a trash
// on its own file system: never copied across devices, never deleted in place of a move.
namespace Trash {

// Moves the item (a link itself, not its target) into the trash; throws FileError.
// Items on the mount of $XDG_DATA_HOME go to $XDG_DATA_HOME/Trash with an absolute Path; others
// go to the trash of their mount's top directory, with a Path relative to it (the item's folder
// resolved). A mount point itself cannot move (EBUSY), and nothing is made for it.
TrashEntry trash(const QString& path);

// Moves the item back where it was, never over something that took its place (EEXIST), and
// removes its info file; throws FileError and leaves the entry in the trash when the move fails.
void restore(const TrashEntry& entry);

// $XDG_DATA_HOME/Trash.
QString homeTrash();

// The trash for items below a file system's top directory: "<top>/.Trash/<uid>" when "<top>/.Trash"
// is a folder with the sticky bit and not a link, else "<top>/.Trash-<uid>". Creates nothing; a
// move falls back to "<top>/.Trash-<uid>" when the shared trash refuses its folder.
QString topDirectoryTrash(const QString& topDirectory, uid_t uid);

} // namespace Trash
} // namespace sorvel::platform
