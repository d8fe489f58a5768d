/*
 * Keeps one inotify descriptor in step with a folder tree through a map from watch number to
 * folder path. Opening watches the root and walks downward; reading drains the queue, uses the map
 * to turn a watch number and a name into a path, and adds or drops watches as folders come and go.
 * When events were lost, the tree is walked again and the map rebuilt. The map and the root's
 * watch number are shared without a lock, so calls must not overlap.
 */
#include "InotifyTree.h"

#include "FileError.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <cerrno>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::platform {
namespace {

// The last two are flags, not events: IN_EXCL_UNLINK silences children already unlinked, and
// IN_ONLYDIR makes adding a watch fail on anything but a folder.
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                             IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK |
                             IN_ONLYDIR;

// Also true for "." and "..", which would otherwise send the walk back over folders it has already
// seen.
bool isHidden(const char* name) {
    return name[0] == '.';
}

} // namespace

InotifyTree::~InotifyTree() {
    close();
}

std::optional<QString> InotifyTree::open(const QString& root) {
    close();
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) throw FileError(errno, root, FileAccess::reading);
    m_root = QDir::cleanPath(root);
    // The root itself may be a link to a folder; below it, links are never followed.
    m_rootWatch = ::inotify_add_watch(m_fd, QFile::encodeName(m_root).constData(), kEvents);
    if (m_rootWatch < 0) {
        const int error = errno;
        close();
        throw FileError(error, root, FileAccess::reading);
    }
    m_paths.insert(m_rootWatch, m_root);
    return watchBelow(m_root);
}

// Callers tell three cases apart: true is watched, false with unwatched set is the watch limit,
// and false with it still empty is a folder to skip.
bool InotifyTree::addWatch(const QString& folder, std::optional<QString>& unwatched) {
    const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), kEvents | IN_DONT_FOLLOW);
    if (wd >= 0) {
        m_paths.insert(wd, folder);
        return true;
    }
    // Anything but the limit (a folder removed meanwhile, no permission) only leaves that folder out.
    if (errno == ENOSPC && !unwatched) unwatched = folder;
    return false;
}

// Watches only what lies below the folder; the caller has already watched the folder itself. The
// pending list replaces recursion, so a deep tree does not use up the stack.
std::optional<QString> InotifyTree::watchBelow(const QString& folder) {
    std::optional<QString> unwatched;
    QList<QString> pending{folder};
    while (!pending.isEmpty() && !unwatched) {
        const QString current = pending.takeLast();
        DIR* dir = ::opendir(QFile::encodeName(current).constData());
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir)) {
            if (isHidden(entry->d_name)) continue;
            const QString child = current + QLatin1Char('/') + QFile::decodeName(entry->d_name);
            bool isFolder = entry->d_type == DT_DIR;
            // Some file systems do not fill in the type. lstat keeps a link to a folder from
            // counting as one.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                isFolder = ::lstat(QFile::encodeName(child).constData(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (!isFolder) continue;
            // The watch comes before the child is listed: a subfolder made after it raises an
            // event, and one made earlier is found by the listing. The other order would leave a
            // gap.
            if (addWatch(child, unwatched))
                pending.append(child);
            else if (unwatched)
                break;
        }
        ::closedir(dir);
    }
    return unwatched;
}

void InotifyTree::forget(const QString& folder) {
    // The slash keeps siblings apart: forgetting "/a/b" drops "/a/b/c" but not "/a/bc".
    const QString prefix = folder + QLatin1Char('/');
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (it.value() == folder || it.value().startsWith(prefix)) {
            ::inotify_rm_watch(m_fd, it.key());
            it = m_paths.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<QString> InotifyTree::resync() {
    // Adding a watch to an inode already watched returns its descriptor, so this keeps every
    // live watch, adds the folders the lost events would have told of, and drops the rest.
    const QHash<int, QString> previous = std::exchange(m_paths, {});
    std::optional<QString> unwatched;
    m_rootWatch = ::inotify_add_watch(m_fd, QFile::encodeName(m_root).constData(), kEvents);
    // If the root is gone, the new map stays empty and the loop below removes each earlier watch.
    if (m_rootWatch >= 0) {
        m_paths.insert(m_rootWatch, m_root);
        unwatched = watchBelow(m_root);
    }
    for (auto it = previous.cbegin(); it != previous.cend(); ++it)
        if (!m_paths.contains(it.key())) ::inotify_rm_watch(m_fd, it.key());
    return unwatched;
}

InotifyTree::Batch InotifyTree::read() {
    Batch batch;
    if (m_fd < 0) return batch;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        // The descriptor is non-blocking, so an emptied queue gives -1 with EAGAIN, which ends the
        // drain.
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Events vary in length, as len counts the name and its padding. Advancing before the
            // checks lets each continue below move on to the next event.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                batch.overflowed = true;
                batch.changed = true;
                continue;
            }
            // The kernel sends this once a watch is gone, through inotify_rm_watch or because the
            // folder was deleted. Deleted folders leave the map here, so IN_DELETE needs no branch
            // below.
            if (event->mask & IN_IGNORED) {
                m_paths.remove(event->wd);
                if (event->wd == m_rootWatch) m_rootWatch = -1;
                continue;
            }
            batch.changed = true;
            if (!(event->mask & IN_ISDIR) || event->len == 0 || isHidden(event->name)) continue;
            const auto parent = m_paths.constFind(event->wd);
            // Events queued before their watch was forgotten can still arrive; without a parent
            // path they cannot be placed.
            if (parent == m_paths.cend()) continue;
            const QString child = parent.value() + QLatin1Char('/') + QFile::decodeName(event->name);
            // A watch follows the folder, not its path, so it would go on reporting under the old
            // name. A rename inside the tree is dropped here and added again by its IN_MOVED_TO.
            if (event->mask & IN_MOVED_FROM) {
                forget(child);
            } else if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                std::optional<QString> unwatched;
                // The new folder may already hold subfolders, made before its watch existed.
                if (addWatch(child, unwatched)) unwatched = watchBelow(child);
                if (unwatched && !batch.unwatched) batch.unwatched = unwatched;
            }
        }
    }
    // Done after the drain, so one walk serves however many overflow marks were read.
    if (batch.overflowed) {
        const std::optional<QString> unwatched = resync();
        if (unwatched && !batch.unwatched) batch.unwatched = unwatched;
    }
    return batch;
}

bool InotifyTree::isWatching(const QString& folder) const {
    // Stored paths derive from a cleaned root, so "/a/b/" must become "/a/b" to match.
    const QString clean = QDir::cleanPath(folder);
    for (const QString& path : m_paths)
        if (path == clean) return true;
    return false;
}

void InotifyTree::removeWatches() {
    for (auto it = m_paths.cbegin(); it != m_paths.cend(); ++it)
        ::inotify_rm_watch(m_fd, it.key());
    m_paths.clear();
    m_rootWatch = -1;
}

void InotifyTree::close() {
    // Closing the descriptor frees its watches in the kernel, so they need no separate removal. A
    // repeated call finds -1 and closes nothing.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_paths.clear();
    m_rootWatch = -1;
}

} // namespace sorvel::platform
