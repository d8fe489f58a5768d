#include "Notes/NotesState.h"

#include "Journal/Trace.h"
#include "Library/JsonWriter.h"
#include "Search/SearchText.h"
#include "Shell/FileManagerReveal.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelVault/VaultDirectoryWatcher.h"
#include "SorvelVault/VaultFileService.h"
#include "SorvelVault/VaultLocationStore.h"
#include "SorvelVault/VaultTreeBuilder.h"

#include <QDBusConnection>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <cstring>
#include <exception>

namespace sorvel::proto {

namespace {

constexpr double notesWatchLatency = 0.4;

void gatherNotes(const QList<vault::VaultNode>& nodes, const QString& folder, QList<NotesState::Note>& into) {
    for (const vault::VaultNode& node : nodes) {
        if (node.isDirectory)
            gatherNotes(node.children, node.name, into);
        else
            into.append({node.url, node.displayName(), folder, SearchText::keyUtf8(node.displayName())});
    }
}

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

} // namespace

NotesState& NotesState::shared() {
    static NotesState* notes = new NotesState(nullptr);
    return *notes;
}

NotesState* NotesState::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

NotesState::NotesState(QObject* parent)
    : QObject(parent)
    , m_showNote([](const QString& url) {
        FileManagerReveal::showFile(url, QDBusConnection::sessionBus(),
                                    FileManagerReveal::journalledOnce(QStringLiteral("заметки")));
    }) {}

NotesState::~NotesState() = default;

QList<NoteNode> NotesState::favourites(const QString& matching) const {
    const QString text = matching.trimmed();
    if (text.isEmpty()) return m_favourites;
    QList<NoteNode> found;
    for (const NoteNode& note : m_favourites)
        if (note.name.contains(text, Qt::CaseInsensitive)) found.append(note);
    return found;
}

void NotesState::open(const std::optional<QString>& url) {
    if (url && m_showNote) m_showNote(*url);
    if (m_selected == url) return;
    m_selected = url;
    Q_EMIT selectedChanged();
}

QList<NotesState::Note> NotesState::readNotes(const QString& root) {
    QList<Note> notes;
    try {
        gatherNotes(vault::VaultTreeBuilder::load(root), vault::lastPathComponent(root), notes);
    } catch (const std::exception&) {
        // A folder that cannot be listed has no notes to search.
    }
    return notes;
}

std::optional<NotesState::Indexed> NotesState::indexed(const QString& path) {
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

void NotesState::load() {
    const QString root = vault::VaultLocationStore::live().rootURL();
    watch(root);
    const quint64 serial = ++m_readSerial;
    QPointer<NotesState> self(this);
    auto reading = [](QPointer<NotesState> self, QString root, quint64 serial) -> QCoro::Task<> {
        auto work = async::offThread([root] {
            QList<Note> notes = readNotes(root);
            Index index = readIndex(notes);
            return std::pair{std::move(notes), std::move(index)};
        });
        auto read = co_await work;
        if (!self || self->m_readSerial != serial) co_return;
        self->m_notes = std::move(read.first);
        self->m_index = std::move(read.second);
        self->m_read = true;
        ++self->m_loads;
        Q_EMIT self->indexChanged();
    };
    async::detach(reading(self, root, serial), QStringLiteral("заметки: чтение папки"), this);
}

void NotesState::watch(const QString& root) {
    if (m_watcher && m_watchedRoot == root) return;
    // A notes folder not made yet is watched from the load after its first note.
    if (!QFileInfo(root).isDir()) return;
    if (!m_watcher) m_watcher = std::make_unique<vault::VaultDirectoryWatcher>(notesWatchLatency);
    try {
        // The watcher goes before this object does, so its handler never outlives it.
        m_watcher->start(root, [this] { QMetaObject::invokeMethod(this, &NotesState::reload, Qt::QueuedConnection); });
        m_watchedRoot = root;
    } catch (const std::exception& error) {
        // Without a watch the notes are read again only at the next load.
        Trace::write(Trace::Kind::state, QStringLiteral("заметки: папка не отслеживается (") +
                                             QString::fromUtf8(error.what()) + QStringLiteral(")"));
    }
}

void NotesState::reload() {
    load();
}

QList<NotesState::Hit> NotesState::searchable(const QString& query) {
    QList<Hit> hits;
    if (query.isEmpty()) return hits;
    if (!m_read) {
        m_notes = readNotes(vault::VaultLocationStore::live().rootURL());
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

} // namespace sorvel::proto
