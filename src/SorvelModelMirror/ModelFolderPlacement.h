#pragma once

#include <QString>

namespace sorvel::mirror::ModelFolderPlacement {

// Puts a staged model folder at target, on the same file system: a plain rename when nothing is
// there, otherwise an atomic swap with what is there (renameat2 with RENAME_EXCHANGE), so no
// moment passes without an install and a failure leaves the old one as it was. After a swap the
// old install lies at the staged path, for the caller's discard. ForeignError when the rename
// fails; nothing has then moved.
void place(const QString& staged, const QString& target);

} // namespace sorvel::mirror::ModelFolderPlacement
