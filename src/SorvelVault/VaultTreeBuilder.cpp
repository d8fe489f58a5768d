#include "VaultTreeBuilder.h"

#include "Platform/Files/FileError.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace sorvel::vault::VaultTreeBuilder {
namespace {

struct Listing {
    int maximumDepth;
    QCollator collator;
};

std::optional<QDateTime> modificationOf(const struct stat& info) {
    const qint64 ms = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

QString lastComponent(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

void sortEntries(QList<VaultNode>& nodes, const QCollator& collator) {
    // One sort key per entry keeps ICU out of the comparisons themselves.
    struct Keyed {
        QCollatorSortKey key;
        VaultNode node;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(nodes.size()));
    for (VaultNode& node : nodes)
        keyed.push_back({collator.sortKey(node.name), std::move(node)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.node.isDirectory != b.node.isDirectory) return a.node.isDirectory;
        return a.key.compare(b.key) < 0;
    });
    for (qsizetype i = 0; i < nodes.size(); ++i)
        nodes[i] = std::move(keyed[size_t(i)].node);
}

// The folder's path is already normalised, so an entry that is not a link normalises to
// folder + "/" + name without asking the file system.
QList<VaultNode> children(const QString& folder, int depth, Listing& listing, bool throwOnFailure) {
    const QByteArray encodedFolder = QFile::encodeName(folder);
    DIR* dir = ::opendir(encodedFolder.constData());
    if (!dir) {
        if (throwOnFailure) throw platform::FileError(errno, folder, platform::FileAccess::reading);
        return {};
    }
    const int dirFd = ::dirfd(dir);
    const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    QList<VaultNode> nodes;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat info {};
        const bool known = ::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        const QString listed = prefix + QFile::decodeName(entry->d_name);
        const bool isLink = known ? S_ISLNK(info.st_mode) : entry->d_type == DT_LNK;
        const QString location = isLink ? vaultNormalized(listed) : listed;
        VaultNode node;
        node.url = location;
        node.name = isLink ? lastComponent(location) : QFile::decodeName(entry->d_name);
        node.modifiedAt = known ? modificationOf(info) : std::nullopt;
        node.isDirectory = known && S_ISDIR(info.st_mode);
        if (node.isDirectory) {
            if (depth + 1 < listing.maximumDepth) node.children = children(listed, depth + 1, listing, false);
        } else if (!visibleFileExtensions().contains(extensionOf(node.name))) {
            continue;
        }
        nodes.append(std::move(node));
    }
    ::closedir(dir);
    sortEntries(nodes, listing.collator);
    return nodes;
}

bool containsFolded(const QString& text, const QString& foldedQuery) {
    return text.toCaseFolded().contains(foldedQuery);
}

QList<VaultNode> filteredFolded(const QList<VaultNode>& nodes, const QString& foldedQuery) {
    QList<VaultNode> result;
    for (const VaultNode& node : nodes) {
        if (!node.isDirectory) {
            if (containsFolded(node.displayName(), foldedQuery)) result.append(node);
        } else if (containsFolded(node.name, foldedQuery)) {
            result.append(node);
        } else {
            QList<VaultNode> kept = filteredFolded(node.children, foldedQuery);
            if (kept.isEmpty()) continue;
            VaultNode copy = node;
            copy.children = std::move(kept);
            result.append(std::move(copy));
        }
    }
    return result;
}

// The user's locale; under the C locale Qt compares raw code units (no numbers, no case folding),
// so the root collation of English stands in.
QLocale collationLocale() {
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system;
}

} // namespace

const QSet<QString>& visibleFileExtensions() {
    static const QSet<QString> extensions{QStringLiteral("md"), QStringLiteral("markdown"),
                                          QStringLiteral("txt")};
    return extensions;
}

QList<VaultNode> load(const QString& root, int maximumDepth) {
    const QString normalized = vaultNormalized(root);
    struct stat info {};
    if (::stat(QFile::encodeName(normalized).constData(), &info) != 0 && errno == ENOENT) return {};
    Listing listing{maximumDepth, QCollator(collationLocale())};
    listing.collator.setNumericMode(true);
    listing.collator.setCaseSensitivity(Qt::CaseInsensitive);
    return children(normalized, 0, listing, true);
}

QList<VaultNode> filtered(const QList<VaultNode>& nodes, const QString& query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) return nodes;
    return filteredFolded(nodes, trimmed.toCaseFolded());
}

} // namespace sorvel::vault::VaultTreeBuilder
