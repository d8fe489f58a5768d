/*
 * Keeps the notes folder's tree in memory in step with the disk and tells QML when it changes. A
 * read goes from the vault builder through splitTree() into top-level rows and one flat list of
 * notes per folder; the search's own list is derived from these, and an index build follows.
 * load() also picks the open note and starts the watch, whose reports come back through the main
 * thread's queue to reload(). When a read fails, the previous tree stays and the error line says
 * why. Generation and serial numbers let late reports of an older watch or build be told apart and
 * dropped.
 */
#include "Notes/NotesState.h"

#include "Design/DateName.h"
#include "Journal/Trace.h"
#include "Notes/NotesHooks.h"
#include "Platform/Files/FileSystem.h"
#include "Library/SearchText.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultDirectoryWatcher.h"
#include "SorvelVault/VaultFileService.h"
#include "SorvelVault/VaultTreeBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <algorithm>
#include <exception>

namespace sorvel::proto {

namespace {

constexpr double notesWatchLatency = 0.4;
// Used by both readTree() and readNotes(), so the screen and a search made before the first load
// reach equally deep.
constexpr int treeDepth = 12;

NoteNode noteNodeOf(const vault::VaultNode& node) {
    // A missing date becomes an invalid QDateTime, which sorts last and shows as empty text; a
    // size that cannot be read becomes 0.
    NoteNode row{node.url, node.displayName(), node.isDirectory, node.modifiedAt.value_or(QDateTime()), 0};
    if (!node.isDirectory) row.bytes = platform::FileSystem::size(node.url).value_or(0);
    return row;
}

// Newest first; an undated note counts as the most distant past, equal dates keep their order.
void sortNewestFirst(QList<NoteNode>& notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const NoteNode& a, const NoteNode& b) {
        // Testing a first makes two undated notes equal, since neither goes before the other. With
        // the two tests swapped each would precede the other, which breaks the strict ordering
        // std::stable_sort requires.
        if (!a.modifiedAt.isValid()) return false;
        if (!b.modifiedAt.isValid()) return true;
        return a.modifiedAt > b.modifiedAt;
    });
}

// The rows of the builder's top level, and every folder's notes at any depth, newest first.
std::pair<QList<NoteNode>, QHash<QString, QList<NoteNode>>> splitTree(const QList<vault::VaultNode>& top) {
    QList<NoteNode> nodes;
    QHash<QString, QList<NoteNode>> children;
    for (const vault::VaultNode& node : top) {
        nodes.append(noteNodeOf(node));
        if (!node.isDirectory) continue;
        QList<NoteNode> inside;
        // Notes of nested folders join the one list of their top-level folder: /n/A/B/x.md is
        // listed under /n/A, and B gets no row of its own.
        for (const vault::VaultNode& below : node.flattened())
            if (!below.isDirectory) inside.append(noteNodeOf(below));
        sortNewestFirst(inside);
        children.insert(node.url, std::move(inside));
    }
    return {std::move(nodes), std::move(children)};
}

// The notes in tree order: the top-level ones, then each folder's list.
QList<NoteNode> notesInTreeOrder(const QList<NoteNode>& nodes, const QHash<QString, QList<NoteNode>>& children) {
    QList<NoteNode> all;
    for (const NoteNode& node : nodes)
        if (!node.isFolder) all.append(node);
    for (const NoteNode& node : nodes)
        if (node.isFolder) all.append(children.value(node.url));
    return all;
}

// The search's view of the notes: each with its holding folder's name and its name's key.
QList<NotesState::Note> searchNotesOf(const QList<NoteNode>& notes) {
    QList<NotesState::Note> list;
    list.reserve(notes.size());
    // The folder name is that of the direct parent, so /n/A/B/x.md carries "B" although the tree
    // lists it under A.
    for (const NoteNode& note : notes)
        list.append({note.url, note.name, vault::lastPathComponent(QFileInfo(note.url).path()),
                     SearchText::keyUtf8(note.name)});
    return list;
}

} // namespace

NotesState::Environment NotesState::Environment::live() {
    return {
        vault::VaultLocationStore::live(),
        Clock::continuous(),
        [](const QString& path) { return vault::VaultFileService().trash(path); },
        [](const platform::TrashEntry& entry) { platform::Trash::restore(entry); },
        QDBusConnection::sessionBus(),
    };
}

NotesState& NotesState::shared() {
    // Allocated and never deleted, so the instance lives until the process ends and its destructor
    // does not run among the other statics'.
    static NotesState* notes = new NotesState(nullptr);
    return *notes;
}

NotesState* NotesState::create(QQmlEngine*, QJSEngine*) {
    // Without C++ ownership the QML engine could delete the shared instance that C++ code still
    // uses.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

NotesState::NotesState(QObject* parent)
    : NotesState(Environment::live(), parent) {}

NotesState::NotesState(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment)) {
    // One timeout per start; a precise timer avoids the few per cent of drift a coarse one is
    // allowed.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    m_saveTimer.setInterval(saveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, &NotesState::saveNow);
    m_favouritePaths = storedFavourites();
}

QSet<QString> NotesState::storedFavourites() {
    const QVariant stored = UserDefaults::standard()->value(QLatin1String(favouritesKey));
    if (stored.typeId() != QMetaType::QVariantList && stored.typeId() != QMetaType::QStringList) return {};
    QSet<QString> paths;
    for (const QVariant& path : stored.toList()) {
        // One entry that is not a string voids the whole stored list, so a damaged setting is not
        // taken in part.
        if (path.typeId() != QMetaType::QString) return {};
        paths.insert(path.toString());
    }
    return paths;
}

void NotesState::reopen() {
    // The pending save is cancelled first, so text of the old folder's note is not written after
    // the location below has changed.
    m_saveTimer.stop();
    m_saveTaskSet = false;
    // A watch or an index build of the old folder that reports late is dropped.
    ++m_watchGeneration;
    ++m_indexSerial;
    m_watcher.reset();
    m_environment = Environment::live();
    m_nodes.clear();
    m_children.clear();
    m_notes.clear();
    m_index.clear();
    m_read = false;
    m_onDisk.clear();
    m_openFailed = false;
    m_saveFailed = false;
    m_findOpen = false;
    m_find.clear();
    m_replace.clear();
    // The conflict goes before the error line is cleared, because clearFailure() shows the message
    // of a conflict still waiting.
    setConflict(std::nullopt);
    clearFailure();
    setWatchFailure(std::nullopt);
    setSelected(std::nullopt);
    setTextValue({});
    setSavedAt(std::nullopt);
    setExpanded({});
    setDeleting({});
    setFavouritePaths(storedFavourites());
    // The fields cleared directly above have no setter to signal for them, so their signals are
    // sent here, once all of them are empty.
    Q_EMIT notesChanged();
    Q_EMIT findOpenChanged();
    Q_EMIT findChanged();
    Q_EMIT replaceChanged();
    Q_EMIT indexChanged();
    refreshCanSave();
}

// Defined here because the header only forward-declares VaultDirectoryWatcher, and unique_ptr
// needs the complete type to delete it.
NotesState::~NotesState() = default;

// ---- The tree ----

QString NotesState::standardised(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::optional<QString> NotesState::relocated(const QString& path, const QString& from, const QString& to) {
    if (path == from) return to;
    // The added "/" keeps siblings out: moving /n/a to /n/b turns /n/a/x.md into /n/b/x.md, while
    // /n/ab/x.md gives nothing.
    if (path.startsWith(from + QLatin1Char('/'))) return to + path.mid(from.size());
    return std::nullopt;
}

QString NotesState::tildePath(const QString& path, const QString& home) {
    // An empty home would match every absolute path through its leading "/", turning /n/x into
    // ~/n/x.
    if (home.isEmpty() || home == QLatin1String("/")) return path;
    if (path == home) return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString NotesState::path(const std::optional<QString>& url) const {
    // The home path is standardised to lose any trailing "/", since tildePath() appends its own
    // before comparing.
    return tildePath(url.value_or(root()), standardised(storage::Xdg::home()));
}

QString NotesState::pathFor(const QString& url) const {
    return path(url.isEmpty() ? std::nullopt : std::optional(url));
}

void NotesState::ensureDefaultRoot() const {
    const QString current = root();
    // Only the default folder is created. A folder the user chose that has gone stays missing, and
    // missingRootMessage() reports it.
    if (standardised(current) != standardised(vault::VaultLocationStore::defaultRootURL())) return;
    if (platform::FileSystem::exists(current)) return;
    try {
        platform::FileSystem::makePath(current);
        Trace::write(Trace::Kind::action, QStringLiteral("создал папку заметок на новом месте"));
    } catch (const SorvelError& error) {
        Trace::write(Trace::Kind::failure, QStringLiteral("папка заметок не создалась - ") + error.userText());
    }
}

std::optional<QString> NotesState::missingRootMessage() const {
    const QString current = root();
    // A plain file lying at the folder's path counts as missing too.
    if (platform::FileSystem::isDirectory(current)) return std::nullopt;
    return QStringLiteral("Папки заметок нет на месте: ") + path(current) +
           QStringLiteral(". Правки сейчас не сохраняются. Верни папку или выбери другую в настройках.");
}

bool NotesState::readTree(QList<vault::VaultNode>& into, QString& error) const {
    try {
        // Assigned only once the builder returns, so the caller's list is unchanged when it
        // throws.
        into = vault::VaultTreeBuilder::load(root(), treeDepth);
        return true;
    } catch (const SorvelError& failure) {
        error = failure.userText().isEmpty() ? failure.traceText() : failure.userText();
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    return false;
}

void NotesState::applyTree(const QList<vault::VaultNode>& top) {
    auto [nodes, children] = splitTree(top);
    // Compared before the moves below, which leave nothing dependable to compare with. A reload
    // that finds the same tree sends no signal.
    const bool changed = nodes != m_nodes || children != m_children;
    m_nodes = std::move(nodes);
    m_children = std::move(children);
    m_notes = searchNotesOf(allNotes());
    // From here on searchable() uses this list instead of reading the folder itself.
    m_read = true;
    if (changed) Q_EMIT notesChanged();
}

void NotesState::refreshFailureAfterRead() {
    // A missing folder outranks every other failure, even those kept below.
    if (const auto missing = missingRootMessage()) {
        setFailure(*missing, FailureKind::tree);
        return;
    }
    // What the user must still see: a note that did not open, a save that did not go through,
    // a conflict waiting for a decision.
    if (m_failure && (m_failureKind == FailureKind::open || m_failureKind == FailureKind::save ||
                      m_failureKind == FailureKind::conflict))
        return;
    clearFailure();
}

bool NotesState::readAndApplyTree() {
    // Must precede the read, or a default folder not created yet would be reported as missing.
    ensureDefaultRoot();
    QList<vault::VaultNode> top;
    QString error;
    if (!readTree(top, error)) {
        // The missing-folder message is preferred to the builder's error, as it tells the user
        // what to do.
        setFailure(missingRootMessage().value_or(QStringLiteral("Не удалось прочитать папку: ") + error),
                   FailureKind::tree);
        return false;
    }
    applyTree(top);
    return true;
}

void NotesState::load() {
    if (readAndApplyTree()) {
        // The root is in the set as well, so collapsing every folder still leaves it non-empty and
        // a later load() does not expand them again.
        if (m_expanded.isEmpty()) {
            QSet<QString> all{root()};
            for (const NoteNode& folder : folders())
                all.insert(folder.url);
            setExpanded(std::move(all));
        }
        // Runs after the tree is applied, since node() and firstNote() look in it, and before the
        // failure refresh, which keeps a failure to open. A selected note that has left the tree
        // gives way to the first one.
        if (!m_selected || !node(m_selected)) open(firstNote());
        refreshFailureAfterRead();
        buildIndex();
    }
    // Outside the branch: the watch is attempted even when the read failed.
    startWatching();
    refreshCanSave();
}

void NotesState::reload() {
    Trace::busy(QStringLiteral("заметки · чтение папки"),
                [this] { Trace::measure(QStringLiteral("чтение папки заметок"), [this] { reloadTree(); }); });
}

void NotesState::reloadTree() {
    // Unlike load(), this leaves the expanded folders and the running watch as they are.
    if (readAndApplyTree()) {
        refreshFailureAfterRead();
        buildIndex();
    }
    refreshCanSave();
}

void NotesState::startWatching() {
    // Each start takes a new number, so reports queued under an earlier start no longer match.
    const qint64 generation = ++m_watchGeneration;
    if (!m_watcher) m_watcher = std::make_unique<vault::VaultDirectoryWatcher>(notesWatchLatency);
    try {
        // The watcher goes before this object does, so its handler never outlives it; a reload
        // queued for an object that went is dropped with it.
        m_watcher->start(root(), [this, generation] {
            // Queued, so the reload runs on this object's thread whichever thread the watcher
            // reports from.
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    // Checked on delivery, not on posting: a report queued under generation 3 is
                    // ignored once a restart has made it 4. Reports are also ignored while the
                    // watch failure stands.
                    if (m_watchGeneration == generation && !m_watchFailure) reload();
                },
                Qt::QueuedConnection);
        });
        setWatchFailure(std::nullopt);
    } catch (const SorvelError& error) {
        setWatchFailure(QStringLiteral("Не удалось следить за изменениями заметок: ") + error.userText());
    }
}

int NotesState::total() const {
    int count = 0;
    for (const NoteNode& node : m_nodes)
        if (!node.isFolder) ++count;
    // The lists hold notes only, already gathered from every depth, so nothing is counted twice.
    for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
        count += int(it->size());
    return count;
}

QList<NoteNode> NotesState::folders() const {
    QList<NoteNode> list;
    for (const NoteNode& node : m_nodes)
        if (node.isFolder) list.append(node);
    return list;
}

QList<NoteNode> NotesState::notes(const std::optional<NoteNode>& folder) const {
    // A folder the tree does not know gives an empty list.
    if (folder) return m_children.value(folder->url);
    QList<NoteNode> list;
    for (const NoteNode& node : m_nodes)
        if (!node.isFolder) list.append(node);
    return list;
}

std::optional<NoteNode> NotesState::node(const std::optional<QString>& url) const {
    // The path is compared as given, without standardising. Nested folders have no row, so they
    // are not found, and canDrop() refuses them.
    if (!url) return std::nullopt;
    for (const NoteNode& node : m_nodes)
        if (node.url == *url) return node;
    for (const NoteNode& folder : m_nodes) {
        if (!folder.isFolder) continue;
        for (const NoteNode& note : m_children.value(folder.url))
            if (note.url == *url) return note;
    }
    return std::nullopt;
}

std::optional<QString> NotesState::folder(const QString& url) const {
    // With the root at /n, /n/a.md gives nothing and /n/A/B/x.md gives /n/A/B, the direct parent
    // and not the top-level folder.
    const QString parent = QFileInfo(url).path();
    if (standardised(parent) == standardised(root())) return std::nullopt;
    return parent;
}

QList<NoteNode> NotesState::allNotes() const {
    return notesInTreeOrder(m_nodes, m_children);
}

std::optional<QString> NotesState::firstNote() const {
    for (const NoteNode& node : m_nodes)
        if (!node.isFolder) return node.url;
    // Reached only when no note lies at the top: the first non-empty folder gives its newest note,
    // and empty folders are skipped.
    for (const NoteNode& folder : folders()) {
        const QList<NoteNode> inside = m_children.value(folder.url);
        if (!inside.isEmpty()) return inside.constFirst().url;
    }
    return std::nullopt;
}

void NotesState::setExpanded(QSet<QString> expanded) {
    if (m_expanded == expanded) return;
    m_expanded = std::move(expanded);
    Q_EMIT expandedChanged();
}

void NotesState::expand(const QString& folder) {
    QSet<QString> expanded = m_expanded;
    expanded.insert(folder);
    setExpanded(std::move(expanded));
}

void NotesState::toggle(const QString& url) {
    QSet<QString> expanded = m_expanded;
    // remove() tells whether the path was there, so one call both collapses an open folder and
    // detects a closed one.
    if (!expanded.remove(url)) expanded.insert(url);
    setExpanded(std::move(expanded));
    tap(NotesHooks::expandSound);
}

bool NotesState::isDeleting(const std::optional<QString>& url) const {
    if (!url) return false;
    const QString item = standardised(*url);
    for (const QString& deleting : m_deleting) {
        const QString going = standardised(deleting);
        // Matches in both directions: while /n/A is going, /n/A/x.md and the holding /n are both
        // true, but /n/Ab is not.
        if (item == going || item.startsWith(going + QLatin1Char('/')) || going.startsWith(item + QLatin1Char('/')))
            return true;
    }
    return false;
}

void NotesState::setDeleting(QSet<QString> deleting) {
    if (m_deleting == deleting) return;
    m_deleting = std::move(deleting);
    Q_EMIT deletingURLsChanged();
    // Runs after the new set is stored, so the permission to save is worked out against it.
    refreshCanSave();
}

// ---- The notes the index reads (the index and its search are in NotesSearch.cpp) ----

QList<NotesState::Note> NotesState::readNotes(const QString& root) {
    try {
        // Same split and order as a normal load, but without touching any instance's state, so it
        // may run on any thread.
        const auto [nodes, children] = splitTree(vault::VaultTreeBuilder::load(root, treeDepth));
        return searchNotesOf(notesInTreeOrder(nodes, children));
    } catch (const std::exception&) {
        // A folder that cannot be listed has no notes to search.
        return {};
    }
}

// ---- Hooks ----

void NotesState::notice(const QString& text) const {
    // An unfilled hook is an empty std::function, and calling one throws, hence the test here and
    // in the two methods below.
    if (const auto& show = NotesHooks::shared().showNotice) show(text);
}

void NotesState::tap(const char* sound) const {
    if (const auto& hook = NotesHooks::shared().tapSound) hook(QString::fromLatin1(sound));
}

void NotesState::play(const char* sound) const {
    if (const auto& hook = NotesHooks::shared().playSound) hook(QString::fromLatin1(sound));
}

QString NoteNode::edited(const QDateTime& now) const {
    if (!modifiedAt.isValid()) return {};
    const QString day = DateName::human(modifiedAt, now);
    // Compared in lower case, so a capitalised word for today matches as well. A note changed
    // today shows its local time, such as 14:05; other days show the day's name.
    if (day.toLower() == QStringLiteral("сегодня")) return modifiedAt.toLocalTime().toString(QStringLiteral("HH:mm"));
    return day;
}

} // namespace sorvel::proto
