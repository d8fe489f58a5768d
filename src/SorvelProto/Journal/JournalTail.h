#pragma once

#include <QString>
#include <QStringList>

namespace sorvel::proto::JournalTail {

// The last count non-empty lines of a text file, read backwards from its end in 64 KiB steps: the
// action journal is never trimmed, so it is never read whole. A missing or unreadable file gives
// none.
QStringList lines(const QString& path, int count);

} // namespace sorvel::proto::JournalTail
