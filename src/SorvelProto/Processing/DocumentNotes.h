#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace sorvel::proto {

class NotesState;

// Text from outside a recording kept as notes in the notes folder's "Документы": pasted text, and
// the text of imported documents with a line naming where it came from. Main thread.
namespace DocumentNotes {

// The notes' folder: "Документы" in the notes root in force.
QString folder();
// The first non-empty line of the trimmed text's first 60 characters; "Вставленный текст" for none.
QString title(const QString& pasted);
// "Источник: <name> (<path>)", an empty line and the text; the text alone without a source; a
// newline at the end.
QString contents(const QString& text, const std::optional<QString>& source);
// Saves the text as a new note and shows it, or says why it could not.
void savePasted(const QString& text);
// Brings the notes forward with the note open in them.
void show(const QString& file);
void select(const QString& file, NotesState& notes);
// What show does; tests replace it.
std::function<void(const QString& file)>& shower();

} // namespace DocumentNotes
} // namespace sorvel::proto
