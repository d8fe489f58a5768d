/*
 * Finds what a source under an answer refers to on this computer, and opens it. place() goes from
 * the most exact clue to the loosest: the memory key of the numbered source, then a memory key
 * found by title, then a plain comparison with record titles and note names. The other methods
 * call place() afresh each time, so they follow records and notes that appear or go away.
 */
#include "ChatState.h"
#include "ChatTurn.h"

#include "Detail/TranscriptEdit.h"
#include "Library/Graphemes.h"
#include "Library/Library.h"
#include "Memory/MemoryBank.h"
#include "Notes/NotesState.h"
#include "Playback/Sound.h"
#include "RootState/AppState.h"
#include "Services/TransientNotice.h"

#include <QFileInfo>

namespace sorvel::proto {
namespace {

const QString recordPrefix = QStringLiteral("record:");
const QString notePrefix = QStringLiteral("note:");

// The record or note a memory key names, while it is still on this computer.
std::optional<SourcePlace> placeOf(const QString& key) {
    // "record:12" looks up the item with id 12, while "record:abc" fails the number conversion and
    // names nothing.
    if (key.startsWith(recordPrefix)) {
        bool number = false;
        const int id = key.mid(recordPrefix.size()).toInt(&number);
        if (const std::optional<Item> record = number ? Library::shared().item(id) : std::nullopt)
            return SourcePlace{record, std::nullopt};
    } else if (key.startsWith(notePrefix)) {
        const QString path = key.mid(notePrefix.size());
        // A key can outlast its note, so the path counts only while a regular file is there.
        if (QFileInfo(path).isFile()) return SourcePlace{std::nullopt, path};
    }
    return std::nullopt;
}

} // namespace

std::optional<SourcePlace> AnswerSource::place() const {
    const MemoryBank& memory = MemoryBank::shared();
    if (memorySource)
        if (const std::optional<QString> key = memory.keyForSource(*memorySource))
            if (std::optional<SourcePlace> found = placeOf(*key)) return found;
    // Also reached when the numbered source had a key but its record or note is gone: a dead key
    // moves the search on rather than ending it.
    if (const std::optional<QString> key = memory.keyTitled(record))
        if (std::optional<SourcePlace> found = placeOf(*key)) return found;
    // Whole titles are compared with case folded, so "РЕТРО" matches "Ретро" but not "Ретро
    // спринта". With equal titles the first match wins, and records are tried before notes.
    const QString wanted = record.toCaseFolded();
    // The recorded items, then the introduction record while it is shown: it can be put in memory too.
    for (const Item& candidate : Library::shared().items())
        if (candidate.title.toCaseFolded() == wanted) return SourcePlace{candidate, std::nullopt};
    // A note goes into the memory under its name.
    for (const NoteNode& note : NotesState::shared().allNotes())
        if (note.name.toCaseFolded() == wanted) return SourcePlace{std::nullopt, note.url};
    return std::nullopt;
}

std::optional<Item> AnswerSource::item() const {
    // A source that resolves to a note gives nothing here, as it has no record.
    const std::optional<SourcePlace> found = place();
    return found ? found->record : std::nullopt;
}

QString AnswerSource::hint() const {
    if (!place()) return QStringLiteral("Записи «") + record + QStringLiteral("» нет на этом компьютере");
    return QStringLiteral("Открыть «") + record + QStringLiteral("»");
}

void AnswerSource::open() const {
    const std::optional<SourcePlace> found = place();
    if (!found) {
        TransientNotice::show(hint());
        return;
    }
    AppState& app = AppState::shared();
    // The search field gets just the beginning of the quote, cut to the same length as a chat
    // title.
    const QString start = Graphemes::prefix(quote, ChatState::titleLength);
    if (found->record) {
        app.openItem(found->record->id, Filter::all);
        if (app.tab() != DetailTab::transcript) app.setTab(DetailTab::transcript);
        if (!quote.isEmpty()) {
            TranscriptEdit& edit = TranscriptEdit::shared();
            edit.setFind(start);
            edit.setFindOpen(true);
        }
    } else {
        NotesState& notes = NotesState::shared();
        if (app.filter() != Filter::notes) app.setFilter(Filter::notes);
        app.show(Route::library);
        // place() fills exactly one of record and note, so with no record the note is set and can
        // be dereferenced.
        notes.open(*found->note);
        if (!quote.isEmpty()) {
            notes.setFind(start);
            notes.setFindOpen(true);
        }
    }
    Sound::select.tap();
}

} // namespace sorvel::proto
