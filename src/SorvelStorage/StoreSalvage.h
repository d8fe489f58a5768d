#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace sorvel {

// What a JSON store that no longer parses as a whole still holds, entry by entry: a file cut by a
// full disk or a kill, or bytes in it overwritten. A store written indented begins each entry of
// its list or object on a line of its own, `indent` spaces in, which no nested value or text does
// (a line feed inside a text is escaped); between two such lines lies one entry. An entry is kept
// when it stands whole and parses alone with every check a whole file gets; nothing is guessed.
// The work stays linear in the bytes.
namespace StoreSalvage {

struct Member {
    QString key;
    QJsonValue value;
    // Entries lost before this one: damage before it may have hidden where its object ended.
    int lostBefore = 0;
};

struct Found {
    QList<Member> members;
    QList<QJsonValue> elements;
    // For each element, the entries lost before it.
    QList<int> lostBefore;
    // Entries begun but not whole, or whole but unreadable.
    int lost = 0;
};

// The members of an object whose members begin their lines `indent` spaces in.
Found members(QByteArrayView bytes, int indent);
// The elements of a list whose elements begin their lines `indent` spaces in.
Found elements(QByteArrayView bytes, int indent);
// The bytes of the member `key` of an object whose members begin their lines `indent` spaces in:
// from its key up to the next member's line or a line further out; empty when the key's line is
// not found.
QByteArrayView section(QByteArrayView bytes, int indent, const QString& key);

// Gives the damaged file a second name beside it, "<name without extension>.broken-<whole seconds
// since 1970>.json" (a number after the stamp when that name is taken), by a hard link or else a
// whole copy, before anything replaces the file: the file itself is never renamed away. The
// second name, or nothing when neither could be made.
std::optional<QString> keepAside(const QString& path);

} // namespace StoreSalvage
} // namespace sorvel
