#pragma once

#include "Notices/Notice.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace sorvel::proto {

// The notice file "proto-notices.json" in the data folder: a JSON array of the notices, newest
// first, each object's members in a fixed order, indented, slashes unescaped, dates whole-second
// UTC. Reading is all or nothing: one bad notice makes the whole file unreadable.
namespace NoticeFile {

QString path();
QByteArray encode(const QList<Notice>& notices);
// Nothing when the bytes are not an array of valid notices.
std::optional<QList<Notice>> decode(const QByteArray& bytes);

} // namespace NoticeFile
} // namespace sorvel::proto
