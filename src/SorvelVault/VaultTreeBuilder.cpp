#include "VaultTreeBuilder.h"

#include "Platform/Files/FileError.h"
#include "Platform/Files/FileSystem.h"
#include "SorvelStorage/AtomicFile.h"

#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace sorvel::vault::VaultTreeBuilder {
namespace {

// Threads that list the root's folders side by side: most of a load is one stat per entry.
constexpr int kListingThreads = 4;

struct Listing {
    int maximumDepth;
    QCollator collator;
    // The root's own listing leaves its folders to listSubfolders.
    bool shallow = false;
};

// The extension test without building a lower-cased extension for each entry.
bool isVisibleNote(QStringView name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return false;
    const QStringView extension = name.sliced(dot + 1);
    return extension.compare(u"md", Qt::CaseInsensitive) == 0 ||
           extension.compare(u"txt", Qt::CaseInsensitive) == 0 ||
           extension.compare(u"markdown", Qt::CaseInsensitive) == 0;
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

// A hidden entry that a killed save of a note left behind goes as the folder is read: the notes
// folder's open sweeps it without a walk of its own.
void sweepIfLeftover(const QString& prefix, const dirent& entry) {
    if (entry.d_type != DT_REG && entry.d_type != DT_UNKNOWN) return;
    const QString name = QFile::decodeName(entry.d_name);
    const std::optional<AtomicFile::Temporary> temporary = AtomicFile::temporaryOf(name);
    if (!temporary || !(temporary->cut || isVisibleNote(temporary->target))) return;
    const QFileInfo info(prefix + name);
    if (AtomicFile::isLeftover(info, temporary->pid))
        ::unlink(QFile::encodeName(info.filePath()).constData());
}

// The folder's path is already normalised, so an entry that is not a link normalises to
// folder + "/" + name without asking the file system.
QList<VaultNode> children(const QString& folder, int depth, Listing& listing, bool throwOnFailure) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        if (throwOnFailure) throw platform::FileError(errno, folder, platform::FileAccess::reading);
        return {};
    }
    const int dirFd = ::dirfd(dir);
    const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    QList<VaultNode> nodes;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            sweepIfLeftover(prefix, *entry);
            continue;
        }
        QString name = QFile::decodeName(entry->d_name);
        // A plain file that is no note needs no attributes at all.
        if (entry->d_type == DT_REG && !isVisibleNote(name)) continue;
        struct stat info {};
        const bool known = ::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        const bool isLink = known ? S_ISLNK(info.st_mode) : entry->d_type == DT_LNK;
        VaultNode node;
        node.url = prefix + name;
        node.isDirectory = known && S_ISDIR(info.st_mode);
        node.modifiedAt = known ? std::optional(platform::FileSystem::modificationDate(info)) : std::nullopt;
        if (node.isDirectory) {
            if (!listing.shallow && depth + 1 < listing.maximumDepth)
                node.children = children(node.url, depth + 1, listing, false);
        } else if (isLink) {
            node.url = vaultNormalized(node.url);
            name = lastPathComponent(node.url);
            if (!isVisibleNote(name)) continue;
        } else if (!isVisibleNote(name)) {
            continue;
        }
        node.name = std::move(name);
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

Listing makeListing(int maximumDepth);

// Each folder's subtree is independent of the others, so several threads may list them; each has
// a collator of its own.
void listSubfolders(QList<VaultNode>& top, int maximumDepth) {
    std::vector<VaultNode*> folders;
    for (VaultNode& node : top)
        if (node.isDirectory) folders.push_back(&node);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        Listing listing = makeListing(maximumDepth);
        for (size_t i = next++; i < folders.size(); i = next++)
            folders[i]->children = children(folders[i]->url, 1, listing, false);
    };
    const int helpers = folders.size() < 4 ? 0 : kListingThreads - 1;
    std::vector<std::thread> threads;
    for (int i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
}

// The user's locale; under the C locale Qt compares raw code units (no numbers, no case folding),
// so the root collation of English stands in.
QLocale collationLocale() {
    const QLocale system = QLocale::system();
    return system.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : system;
}

Listing makeListing(int maximumDepth) {
    Listing listing{maximumDepth, QCollator(collationLocale())};
    listing.collator.setNumericMode(true);
    listing.collator.setCaseSensitivity(Qt::CaseInsensitive);
    return listing;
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
    Listing listing = makeListing(maximumDepth);
    listing.shallow = true;
    QList<VaultNode> top = children(normalized, 0, listing, true);
    if (maximumDepth > 1) listSubfolders(top, maximumDepth);
    return top;
}

QList<VaultNode> filtered(const QList<VaultNode>& nodes, const QString& query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) return nodes;
    return filteredFolded(nodes, trimmed.toCaseFolded());
}

} // namespace sorvel::vault::VaultTreeBuilder
