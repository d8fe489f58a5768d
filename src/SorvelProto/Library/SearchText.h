#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace sorvel::proto::SearchText {

// The form the global search compares texts in: case folded, then canonically composed, so a
// letter typed decomposed equals its composed form while diacritics stay (ё is not е).
QString key(QStringView text);
// The same in UTF-8: containment of UTF-8 bytes is containment of characters.
QByteArray keyUtf8(QStringView text);
// A key in a form of one byte per character for ASCII and the Cyrillic letters, half the bytes
// of UTF-8 for Russian text, and six for any other character; as in UTF-8, no character's bytes
// hold another's, so containment of these bytes is containment of characters.
QByteArray packed(QStringView key);
// The same, added at the end of a form already made.
void appendPacked(QByteArray& into, QStringView key);

// Whether the text holds the query as one piece, by the rule above; nothing holds an empty query.
bool contains(QStringView text, QStringView query);
// The same over keys already made.
bool containsKey(QByteArrayView text, QByteArrayView key);
// The first place of a key in a text key at or after from, or -1.
qsizetype findKey(QByteArrayView text, QByteArrayView key, qsizetype from = 0);

// User-perceived characters.
qsizetype graphemes(QStringView text);
// Spaces (of every width) and tabs cut from both ends; line breaks stay.
QString trimmed(const QString& text);

} // namespace sorvel::proto::SearchText
