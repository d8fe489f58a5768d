#pragma once

#include "Notices/Notice.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace sorvel::proto {

// The notice file "proto-notices.json" in the data folder: a JSON array of the notices, newest
// first, each object's members in a fixed order, indented, slashes unescaped, dates whole-second
// UTC. decode() is all or nothing; read() keeps every notice that still reads.
namespace NoticeFile {

QString path();
QByteArray encode(const QList<Notice>& notices);
// Nothing when the bytes are not an array of valid notices.
std::optional<QList<Notice>> decode(const QByteArray& bytes);

// The notices that still read, entry by entry, so that one that does not costs only itself.
struct Read {
    QList<Notice> notices;
    // The file read as written, every entry a notice.
    bool whole = true;
    int lost = 0;
};
Read read(const QByteArray& bytes);

} // namespace NoticeFile
} // namespace sorvel::proto
