#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel::vault {

// One entry of the notes tree: a note file or a folder with its ordered entries.
struct VaultNode {
    // The entry's path with links resolved and "." and ".." removed (see vaultNormalized).
    QString url;
    // The last component of url, extension included.
    QString name;
    bool isDirectory = false;
    QList<VaultNode> children;
    std::optional<QDateTime> modifiedAt;

    [[nodiscard]] const QString& id() const { return url; }
    // A folder's name; a file's name without its last extension ("a.b.txt" shows as "a.b").
    [[nodiscard]] QString displayName() const;
    // Only a folder without entries is empty.
    [[nodiscard]] bool isEmpty() const { return isDirectory && children.isEmpty(); }
    // The node, then each child's flattened list, in order.
    [[nodiscard]] QList<VaultNode> flattened() const;
    // Whether the node or a descendant has exactly this url.
    [[nodiscard]] bool contains(const QString& url) const;

    // All five fields, children element by element (dates included).
    friend bool operator==(const VaultNode& a, const VaultNode& b);
};

// What follows the last "/".
QString lastPathComponent(const QString& path);

// A file's name without its last extension; a name without a dot (or only a leading one) stays.
QString withoutLastExtension(const QString& name);

// The path with every link resolved, then standardised; the parts past a missing or dangling
// step are kept as written.
QString vaultNormalized(const QString& path);

} // namespace sorvel::vault
