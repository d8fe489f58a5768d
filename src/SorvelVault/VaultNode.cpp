/*
 * Compares, lists and searches trees of notes and folders, and derives display names and resolved
 * paths. The tree walks recurse depth first, taking a node before its children.
 */
#include "VaultNode.h"

#include "Platform/Files/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace sorvel::vault {
namespace {

// Each entry is copied with its children still inside, so a nested note is both in the list and
// within its folder's entry.
void appendFlattened(const VaultNode& node, QList<VaultNode>& into) {
    into.append(node);
    for (const VaultNode& child : node.children)
        appendFlattened(child, into);
}

} // namespace

// Children compare through this same operator; passing both ends to std::equal makes lists of
// different lengths unequal.
bool operator==(const VaultNode& a, const VaultNode& b) {
    return a.url == b.url && a.name == b.name && a.isDirectory == b.isDirectory &&
           a.modifiedAt == b.modifiedAt &&
           std::equal(a.children.cbegin(), a.children.cend(), b.children.cbegin(), b.children.cend());
}

QString lastPathComponent(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString withoutLastExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Greater than 0 rules out both no dot (-1) and a leading one (0).
    return dot > 0 ? name.left(dot) : name;
}

QString VaultNode::displayName() const {
    return isDirectory ? name : withoutLastExtension(name);
}

QList<VaultNode> VaultNode::flattened() const {
    QList<VaultNode> result;
    appendFlattened(*this, result);
    return result;
}

bool VaultNode::contains(const QString& target) const {
    if (url == target) return true;
    for (const VaultNode& child : children)
        if (child.contains(target)) return true;
    return false;
}

QString vaultNormalized(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (auto resolved = platform::FileSystem::realPath(clean)) return *resolved;
    // Resolve the longest existing head and keep the rest as written.
    QString head = clean;
    QString tail;
    // With /n/link pointing to /data and no "new" there, /n/link/new/a.md sheds a.md, then new,
    // until /n/link resolves, giving /data/new/a.md.
    while (head != QLatin1String("/") && !head.isEmpty()) {
        const QFileInfo info(head);
        tail = tail.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + tail;
        head = info.path();
        if (auto resolved = platform::FileSystem::realPath(head))
            return QDir::cleanPath(*resolved + QLatin1Char('/') + tail);
    }
    return clean;
}

} // namespace sorvel::vault
