#pragma once

#include <QDateTime>
#include <QString>

namespace sorvel::proto {

// One row of the notes tree: a note file or a top-level folder.
struct NoteNode {
    // The path as the tree builder gives it: links resolved, standardised.
    QString url;
    // A folder's name, a file's name without its last extension.
    QString name;
    bool isFolder = false;
    // The content's modification time; invalid when the file system gave none.
    QDateTime modifiedAt;
    // A note's size; 0 for a folder and for a size that could not be read.
    qint64 bytes = 0;

    [[nodiscard]] const QString& id() const { return url; }
    // "HH:mm" for today, else the human date ("Вчера", "14 Декабря"); empty without a date.
    [[nodiscard]] QString edited(const QDateTime& now = QDateTime::currentDateTime()) const;

    friend bool operator==(const NoteNode&, const NoteNode&) = default;
};

} // namespace sorvel::proto
