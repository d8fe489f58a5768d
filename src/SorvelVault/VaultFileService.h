#pragma once

#include "Platform/Files/Trash.h"
#include "VaultFileError.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace sorvel::vault {

// Every file operation on the notes folder. Paths are absolute; each operation runs to its end
// on the caller's thread and reports every failure as a VaultFileError. Nothing already on disk
// is ever replaced by a create, a rename or a move.
class VaultFileService {
public:
    // What a copy of another program's version is named after: "<name> (версия из другого редактора).md".
    static inline const QString outsideVersionSuffix = QStringLiteral(" (версия из другого редактора)");
    // What a copy of SORVEL's own version is named after: "<name> (версия SORVEL).md".
    static inline const QString ownVersionSuffix = QStringLiteral(" (версия SORVEL)");

    // The whole file, byte for byte.
    [[nodiscard]] QByteArray readFile(const QString& path) const;
    // The whole file as text; a file that is not valid UTF-8 is notReadableText, never "repaired".
    [[nodiscard]] QString readNote(const QString& path) const;
    // A note file's bytes as its text by readNote's rule; nothing when they are no UTF-8 text.
    [[nodiscard]] static std::optional<QString> decodeNote(const QByteArray& bytes);
    // Replaces the note atomically (UTF-8, no byte-order mark, line endings kept); the parent
    // folder must exist.
    void writeNote(const QString& text, const QString& path) const;
    [[nodiscard]] std::optional<QDateTime> modificationDate(const QString& path) const;
    // A new note "<title>.md" under a free name ("<title> (2).md" …), making the folder first.
    QString createNote(const QString& folder, const QString& name, const QString& contents) const;
    // The same, telling `claim` each path just before the file is made there, so a caller can
    // save the name first and know the file as its own after a kill between the two.
    QString createNote(const QString& folder, const QString& name, const QString& contents,
                       const std::function<void(const QString& path)>& claim) const;
    // Another program's version of a note, byte for byte, beside it as
    // "<name> (версия из другого редактора).md" under a free name, so an earlier one stays too.
    QString keepOutsideVersion(const QString& path, const QByteArray& bytes) const;
    // What was typed in SORVEL, beside the note whose other program's version the person kept:
    // "<name> (версия SORVEL).md" under a free name.
    QString keepOwnVersion(const QString& path, const QByteArray& bytes) const;
    // A new folder under a free name ("Новая папка" for a blank one).
    QString createFolder(const QString& parent, const QString& name) const;
    // A file keeps its own extension whatever the new name says.
    QString rename(const QString& path, const QString& name) const;
    QString move(const QString& path, const QString& folder) const;
    // Into the freedesktop trash; the entry is what an undo restores.
    platform::TrashEntry trash(const QString& path) const;

    // A platform error about a path as the case the notes screen shows: Cocoa codes 4 and 260
    // notFound, 257 and 513 permissionDenied, 516 nameTaken, anything else ioFailure.
    static VaultFileError map(const SorvelError& error, const QString& path);
    // The name without a known note extension (any letter case), trimmed.
    static QString stripKnownExtension(const QString& name);

private:
    void ensureDirectory(const QString& folder) const;
    QString createNoteFile(const QString& folder, const QString& name, const QByteArray& bytes,
                           const std::function<void(const QString& path)>& claim = {}) const;
};

} // namespace sorvel::vault
