/*
 * Moves a staged folder into place with one renameat2 call, its mode chosen by whether the target
 * exists.
 */
#include "ModelFolderPlacement.h"

#include "SorvelStorage/SorvelError.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

namespace sorvel::mirror {

void ModelFolderPlacement::place(const QString& staged, const QString& target) {
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(target);
    struct stat existing {};
    const bool occupied = ::lstat(to.constData(), &existing) == 0;
    // If the target appears or vanishes after the lstat, either flag makes the rename fail instead
    // of overwriting anything.
    const unsigned flags = occupied ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags) != 0)
        throw ForeignError::fromErrno(errno, target);
}

} // namespace sorvel::mirror
