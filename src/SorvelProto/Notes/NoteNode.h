#pragma once

#include <QDateTime>
#include <QString>

namespace sorvel::proto {

// One file or folder of the notes tree.
struct NoteNode {
    QString url;
    QString name;
    bool isFolder = false;
    QDateTime modifiedAt;
    qint64 bytes = 0;

    friend bool operator==(const NoteNode&, const NoteNode&) = default;
};

} // namespace sorvel::proto
