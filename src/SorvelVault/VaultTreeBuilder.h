#pragma once

#include "VaultNode.h"

#include <QList>
#include <QSet>
#include <QString>

namespace sorvel::vault {

// Reads the notes folder into a tree: every folder, and the files whose extension makes them a
// note; folders first, then names as a file browser orders them. Keeps no state.
namespace VaultTreeBuilder {

// "md", "markdown", "txt", compared in lower case.
const QSet<QString>& visibleFileExtensions();

// The root's ordered entries (the root itself has no node); a missing root gives none. Hidden
// entries (a leading dot) are left out, and those a killed save of a note left are removed; a link is never walked into, so a link loop cannot hang
// the walk. Folders at maximumDepth - 1 below the root and folders that cannot be listed have no
// children. Throws platform::FileError when the root exists but cannot be listed.
QList<VaultNode> load(const QString& root, int maximumDepth = 12);

// The nodes whose display name contains the query, case-insensitively; a folder whose name
// matches comes whole, other folders with only their matching descendants. A blank query
// returns the nodes unchanged.
QList<VaultNode> filtered(const QList<VaultNode>& nodes, const QString& query);

} // namespace VaultTreeBuilder
} // namespace sorvel::vault
