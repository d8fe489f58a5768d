#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace sorvel::platform {

// One inotify descriptor watching a folder and every folder below it that is neither hidden (a
// leading dot) nor a link, including folders made or moved in later, with their subfolders.
// Sees in-place edits of files too (IN_MODIFY, IN_CLOSE_WRITE). Not thread-safe: one owner thread.
class InotifyTree {
public:
    // What one read of the pending events found.
    struct Batch {
        // Something changed below the root (an overflow counts).
        bool changed = false;
        // The kernel's queue overflowed: events were lost, and the watches were synced again.
        bool overflowed = false;
        // The first folder left unwatched by the kernel's watch limit during this read.
        std::optional<QString> unwatched;
    };

    InotifyTree() = default;
    ~InotifyTree();
    InotifyTree(const InotifyTree&) = delete;
    InotifyTree& operator=(const InotifyTree&) = delete;

    // Opens the descriptor (non-blocking, close-on-exec) and watches the tree. Failing at the root
    // (no descriptor, the root not a folder, the watch limit) throws FileError and leaves nothing
    // open. Below the root, the watch limit stops adding watches: the rest are kept, and the first
    // folder left out is returned.
    std::optional<QString> open(const QString& root);
    [[nodiscard]] int descriptor() const { return m_fd; }
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }

    // Drains the pending events, following folders made, moved in, moved out or deleted.
    Batch read();
    // Drops every watch; the descriptor stays open but reports nothing more.
    void removeWatches();
    // Closes the descriptor.
    void close();

    [[nodiscard]] qsizetype watchCount() const { return m_paths.size(); }
    [[nodiscard]] bool isWatching(const QString& folder) const;

private:
    // Watches the folder and its subfolders; stops at the watch limit and returns the first
    // folder it could not watch.
    std::optional<QString> watchBelow(const QString& folder);
    bool addWatch(const QString& folder, std::optional<QString>& unwatched);
    void forget(const QString& folder);
    std::optional<QString> resync();

    int m_fd = -1;
    QString m_root;
    int m_rootWatch = -1;
    QHash<int, QString> m_paths;
};

} // namespace sorvel::platform
