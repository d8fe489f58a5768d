#include "Notes/NotesState.h"

#include "Design/DateName.h"
#include "Journal/Trace.h"
#include "Library/JsonWriter.h"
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
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cstring>
#include <exception>

namespace sorvel::proto {

namespace {

constexpr double notesWatchLatency = 0.4;
constexpr int treeDepth = 12;

// The first place of the needle in the text, both UTF-16; memmem over the units' bytes, holding
// only matches that start on a unit.
qsizetype findUnits(QStringView text, QStringView needle) {
    if (needle.isEmpty() || needle.size() > text.size()) return -1;
    const char* bytes = reinterpret_cast<const char*>(text.data());
    const std::size_t size = std::size_t(text.size()) * 2;
    const std::size_t length = std::size_t(needle.size()) * 2;
    std::size_t from = 0;
    while (from + length <= size) {
        const void* at = ::memmem(bytes + from, size - from, needle.data(), length);
        if (!at) return -1;
        const std::size_t offset = std::size_t(static_cast<const char*>(at) - bytes);
        if (offset % 2 == 0) return qsizetype(offset / 2);
        from = offset + 1;
    }
    return -1;
}

// The UTF-16 units of the packed form's first `bytes` bytes, which end on a character.
qsizetype unitsBefore(QByteArrayView packed, qsizetype bytes) {
    qsizetype units = 0;
    for (qsizetype i = 0; i < bytes;) {
        const auto lead = static_cast<unsigned char>(packed[i]);
        if (lead < 0xF0) {
            ++units;
            ++i;
            continue;
        }
        // Six bytes: the lead's low bit and five nibbles make the character.
        char32_t c = lead & 0x1;
        for (qsizetype k = 1; k < 6; ++k)
            c = (c << 4) | (static_cast<unsigned char>(packed[i + k]) & 0xF);
        units += c >= 0x10000 ? 2 : 1;
        i += 6;
    }
    return units;
}

// The query as the notes' texts are compared: folded, packed; a query holding half a pair,
// which packing cannot place, is compared unit by unit.
struct TextQuery {
    QString folded;
    QByteArray packed;
    bool byUnits = false;
};

// The first match of the query in the text, ignoring case, with its length in the text.
std::optional<std::pair<qsizetype, qsizetype>> firstMatch(const NotesState::Indexed& note, const TextQuery& folded,
                                                          const QString& query) {
    // Simple case folding keeps every unit in place, so a place in the folded text is one in the
    // text; should a text ever fold to another length, Qt's own comparison finds the place.
    if (note.inPlace && folded.byUnits) {
        const qsizetype at = findUnits(note.text.toCaseFolded(), folded.folded);
        if (at < 0) return std::nullopt;
        return std::pair{at, folded.folded.size()};
    }
    if (note.inPlace) {
        const qsizetype at = SearchText::findKey(note.folded, folded.packed);
        if (at < 0) return std::nullopt;
        return std::pair{unitsBefore(note.folded, at), folded.folded.size()};
    }
    const qsizetype at = note.text.indexOf(query, 0, Qt::CaseInsensitive);
    if (at < 0) return std::nullopt;
    return std::pair{at, query.size()};
}

NoteNode noteNodeOf(const vault::VaultNode& node) {
    NoteNode row{node.url, node.displayName(), node.isDirectory, node.modifiedAt.value_or(QDateTime()), 0};
    if (!node.isDirectory) row.bytes = platform::FileSystem::size(node.url).value_or(0);
    return row;
}

// Newest first; an undated note counts as the most distant past, equal dates keep their order.
void sortNewestFirst(QList<NoteNode>& notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const NoteNode& a, const NoteNode& b) {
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
    static NotesState* notes = new NotesState(nullptr);
    return *notes;
}

NotesState* NotesState::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

NotesState::NotesState(QObject* parent)
    : NotesState(Environment::live(), parent) {}

NotesState::NotesState(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment)) {
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    m_saveTimer.setInterval(saveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, &NotesState::saveNow);
    const QVariant stored = UserDefaults::standard()->value(QLatin1String(favouritesKey));
    if (stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList) {
        bool texts = true;
        QSet<QString> paths;
        for (const QVariant& path : stored.toList()) {
            if (path.typeId() != QMetaType::QString) texts = false;
            paths.insert(path.toString());
        }
        if (texts) m_favouritePaths = std::move(paths);
    }
}

NotesState::~NotesState() = default;

// ---- The tree ----

QString NotesState::standardised(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::optional<QString> NotesState::relocated(const QString& path, const QString& from, const QString& to) {
    if (path == from) return to;
    if (path.startsWith(from + QLatin1Char('/'))) return to + path.mid(from.size());
    return std::nullopt;
}

QString NotesState::tildePath(const QString& path, const QString& home) {
    if (home.isEmpty() || home == QLatin1String("/")) return path;
    if (path == home) return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QString NotesState::path(const std::optional<QString>& url) const {
    return tildePath(url.value_or(root()), standardised(storage::Xdg::home()));
}

QString NotesState::pathFor(const QString& url) const {
    return path(url.isEmpty() ? std::nullopt : std::optional(url));
}

void NotesState::ensureDefaultRoot() const {
    const QString current = root();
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
    if (platform::FileSystem::isDirectory(current)) return std::nullopt;
    return QStringLiteral("Папки заметок нет на месте: ") + path(current) +
           QStringLiteral(". Правки сейчас не сохраняются. Верни папку или выбери другую в настройках.");
}

bool NotesState::readTree(QList<vault::VaultNode>& into, QString& error) const {
    try {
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
    const bool changed = nodes != m_nodes || children != m_children;
    m_nodes = std::move(nodes);
    m_children = std::move(children);
    m_notes = searchNotesOf(allNotes());
    m_read = true;
    if (changed) Q_EMIT notesChanged();
}

void NotesState::refreshFailureAfterRead() {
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
    ensureDefaultRoot();
    QList<vault::VaultNode> top;
    QString error;
    if (!readTree(top, error)) {
        setFailure(missingRootMessage().value_or(QStringLiteral("Не удалось прочитать папку: ") + error),
                   FailureKind::tree);
        return false;
    }
    applyTree(top);
    return true;
}

void NotesState::load() {
    if (readAndApplyTree()) {
        if (m_expanded.isEmpty()) {
            QSet<QString> all{root()};
            for (const NoteNode& folder : folders())
                all.insert(folder.url);
            setExpanded(std::move(all));
        }
        if (!m_selected || !node(m_selected)) open(firstNote());
        refreshFailureAfterRead();
        buildIndex();
    }
    startWatching();
    refreshCanSave();
}

void NotesState::reload() {
    Trace::busy(QStringLiteral("заметки · чтение папки"),
                [this] { Trace::measure(QStringLiteral("чтение папки заметок"), [this] { reloadTree(); }); });
}

void NotesState::reloadTree() {
    if (readAndApplyTree()) {
        refreshFailureAfterRead();
        buildIndex();
    }
    refreshCanSave();
}

void NotesState::startWatching() {
    const qint64 generation = ++m_watchGeneration;
    if (!m_watcher) m_watcher = std::make_unique<vault::VaultDirectoryWatcher>(notesWatchLatency);
    try {
        // The watcher goes before this object does, so its handler never outlives it; a reload
        // queued for an object that went is dropped with it.
        m_watcher->start(root(), [this, generation] {
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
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
    if (folder) return m_children.value(folder->url);
    QList<NoteNode> list;
    for (const NoteNode& node : m_nodes)
        if (!node.isFolder) list.append(node);
    return list;
}

std::optional<NoteNode> NotesState::node(const std::optional<QString>& url) const {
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
    if (!expanded.remove(url)) expanded.insert(url);
    setExpanded(std::move(expanded));
    tap(NotesHooks::expandSound);
}

bool NotesState::isDeleting(const std::optional<QString>& url) const {
    if (!url) return false;
    const QString item = standardised(*url);
    for (const QString& deleting : m_deleting) {
        const QString going = standardised(deleting);
        if (item == going || item.startsWith(going + QLatin1Char('/')) || going.startsWith(item + QLatin1Char('/')))
            return true;
    }
    return false;
}

void NotesState::setDeleting(QSet<QString> deleting) {
    if (m_deleting == deleting) return;
    m_deleting = std::move(deleting);
    Q_EMIT deletingURLsChanged();
    refreshCanSave();
}

// ---- The index and the search ----

QList<NotesState::Note> NotesState::readNotes(const QString& root) {
    try {
        const auto [nodes, children] = splitTree(vault::VaultTreeBuilder::load(root, treeDepth));
        return searchNotesOf(notesInTreeOrder(nodes, children));
    } catch (const std::exception&) {
        // A folder that cannot be listed has no notes to search.
        return {};
    }
}

std::optional<NotesState::Indexed> NotesState::indexed(const QString& path) {
    // A file this large is no note worth reading at every change of the folder.
    if (platform::FileSystem::size(path).value_or(0) > indexFileSizeLimit) return std::nullopt;
    try {
        Indexed note;
        note.text = vault::VaultFileService().readNote(path);
        const QString folded = note.text.toCaseFolded();
        note.inPlace = folded.size() == note.text.size();
        if (note.inPlace) note.folded = SearchText::packed(folded);
        return note;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

NotesState::Index NotesState::readIndex(const QList<Note>& notes) {
    Index index;
    index.reserve(notes.size());
    for (const Note& note : notes)
        if (auto text = indexed(note.url)) index.insert(note.url, std::move(*text));
    return index;
}

void NotesState::buildIndex() {
    const quint64 serial = ++m_indexSerial;
    auto building = [](QPointer<NotesState> self, QList<Note> notes, quint64 serial) -> QCoro::Task<> {
        auto work = async::offThread([notes = std::move(notes)] { return readIndex(notes); });
        Index index = co_await work;
        if (!self || self->m_indexSerial != serial) co_return;
        self->m_index = std::move(index);
        ++self->m_loads;
        Q_EMIT self->indexChanged();
    };
    async::detach(building(QPointer<NotesState>(this), m_notes, serial), QStringLiteral("заметки: чтение текстов"),
                  this);
}

QList<NotesState::Hit> NotesState::searchable(const QString& query) {
    QList<Hit> hits;
    if (query.isEmpty()) return hits;
    if (!m_read) {
        m_notes = readNotes(root());
        m_read = true;
    }
    TextQuery folded{query.toCaseFolded(), {}, false};
    folded.byUnits = hasLoneSurrogate(folded.folded);
    folded.packed = SearchText::packed(folded.folded);
    const QByteArray key = SearchText::keyUtf8(query);
    for (const Note& note : std::as_const(m_notes)) {
        if (SearchText::containsKey(note.nameKey, key)) {
            hits.append({note.url, note.name, note.folder});
            continue;
        }
        const Indexed* text = nullptr;
        if (const auto found = m_index.constFind(note.url); found != m_index.cend()) {
            text = &*found;
        } else {
            auto read = indexed(note.url);
            if (!read) continue;
            text = &*m_index.insert(note.url, std::move(*read));
        }
        const auto match = firstMatch(*text, folded, query);
        if (!match) continue;
        hits.append({note.url, note.name, excerpt(text->text, match->first, match->second)});
        if (hits.size() >= textHitLimit) break;
    }
    return hits;
}

QString NotesState::excerpt(const QString& text, qsizetype start, qsizetype length) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(start);
    qsizetype from = start;
    for (int step = 0; step < excerptRadius && from > 0; ++step)
        from = finder.toPreviousBoundary();
    from = std::max<qsizetype>(from, 0);
    finder.setPosition(std::min(start + length, text.size()));
    qsizetype to = finder.position();
    for (int step = 0; step < excerptRadius && to >= 0 && to < text.size(); ++step)
        to = finder.toNextBoundary();
    if (to < 0) to = text.size();
    QString piece = text.mid(from, to - from);
    piece.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("…") + SearchText::trimmed(piece) + QStringLiteral("…");
}

std::size_t NotesState::indexBytes() const {
    std::size_t total = 0;
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it)
        total += std::size_t(it.key().capacity() + it->text.capacity()) * 2 + std::size_t(it->folded.capacity());
    return total;
}

// ---- Hooks ----

void NotesState::notice(const QString& text) const {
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
    if (day.toLower() == QStringLiteral("сегодня")) return modifiedAt.toLocalTime().toString(QStringLiteral("HH:mm"));
    return day;
}

} // namespace sorvel::proto
