#pragma once

// How large each file the application reads may be, beside the bounded JSON reader that parses
// most of them. A file is measured before it is read: a planted or damaged file of hundreds of
// megabytes would otherwise be read whole and then parsed into several times its size, at every
// start. A file over its bound counts as damaged: its reader sets it aside or refuses it as it
// does any damaged one, and the bounded read journals a line naming the file and its size.

#include <QByteArray>
#include <QString>
#include <functional>

class QFile;
class QIODevice;

namespace sorvel::FileBounds {

// What a file holds; each kind has its bound in the table of FileBounds.cpp.
enum class Holds {
    settings,         // a settings suite: preferences
    session,          // a recording's session.json
    workerMarker,     // a transcription worker's marker
    notices,          // proto-notices.json
    people,           // people, projects, pictures and the legacy roles file
    voicePrints,      // proto-voices.json: five vectors of the model's length a person
    summaryEdits,     // proto-summary-edits.json
    recordNotes,      // proto-record-notes.json: every record's note
    marks,            // the records' marks and the marks' notes
    screenshots,      // the records' screenshots and their captions
    importQueue,      // the import queue
    audioIndex,       // the meetings' transcript audio index
    uploadQueue,      // the diagnostics upload queue
    library,          // proto-library.json: every record with its transcript
    contactCards,     // a vCard file of the desktop's address book
    document,         // an imported document read whole (text, Markdown, HTML, RTF)
    tasks,            // the task calendar's tasks, the meeting tasks and the ticked tasks
};

// The bound of that kind in bytes.
qint64 bound(Holds holds);

struct Read {
    enum class Outcome { read, missing, unreadable, oversize };
    Outcome outcome = Outcome::missing;
    // The whole file when read.
    QByteArray bytes;
    // The file's size as measured.
    qint64 size = 0;

    [[nodiscard]] bool isRead() const { return outcome == Outcome::read; }
};

// Opens the file at path for reading only when it is a regular file: a named pipe or a device
// planted at a store's path would otherwise hold the reader (and the start) until someone writes
// to it. Missing when there is nothing at path, unreadable for anything that is no regular file.
Read::Outcome openRegular(QFile& file, const QString& path);

// The file's bytes when it is there, a regular file, and no larger than its bound.
Read read(const QString& path, Holds holds);
// The same of a device already open, whose file name the journal line names.
Read read(QIODevice& device, const QString& name, Holds holds);
// Whether a file of that size fits; journals the oversize line when it does not.
bool fits(const QString& name, qint64 size, Holds holds);

// "файл <name> весит <size> байт при пределе <bound> - читаю его как повреждённый"
QString oversizeText(const QString& name, qint64 size, qint64 bound);

// Where the storage layer journals what goes wrong with its files (an oversize file, a damaged
// or unwritable settings file); the application sets its journal. Until then, the warning log.
void setJournal(std::function<void(const QString&)> journal);
void journal(const QString& text);

} // namespace sorvel::FileBounds
