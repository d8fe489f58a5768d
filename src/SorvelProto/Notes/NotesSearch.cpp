#include "Notes/NotesState.h"

#include "Library/JsonWriter.h"
#include "Platform/Files/FileSystem.h"
#include "Library/SearchText.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelVault/VaultFileService.h"

#include <QPointer>
#include <QTextBoundaryFinder>
#include <cstring>
#include <exception>

// The notes' index and its search: each note's text read once, folded, and matched ignoring case.

namespace sorvel::proto {

namespace {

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

} // namespace sorvel::proto
