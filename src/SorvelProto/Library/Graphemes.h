#pragma once

#include <QList>
#include <QString>

namespace sorvel::proto::Graphemes {

// User-perceived characters, as every count the application shows or cuts at.
int count(const QString& text);
// The offsets where characters start, with the text's length at the end.
QList<qsizetype> boundaries(const QString& text);
// The first count characters (all of a shorter text).
QString prefix(const QString& text, int count);

} // namespace sorvel::proto::Graphemes
