#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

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

// The entries of a list found by a mark instead of their lines: the array whose "[" stands at
// `from` in `text`, up to its "]" or the end of `text`. After damage the next entry is looked for
// where `entryStart` next occurs, the entry beginning `offset` bytes into it: a mark only the
// writer's layout puts there (a line feed and the entry's indentation, or its first key). Each
// entry's bytes in the file's order, whether they read is the store's to judge. Work linear in
// the bytes.
struct Entries {
    std::vector<std::string_view> whole;
    // Entries begun but not whole.
    int lost = 0;
};
Entries arrayEntries(std::string_view text, std::size_t from, std::string_view entryStart, std::size_t offset = 0);

// Where the value of the object member `key` begins (past `"key":` and any space), or npos.
// Only for keys that the file holds once and never inside a text: a raw quotation mark is always
// escaped there, so `"key":` cannot stand in one.
std::size_t memberValue(std::string_view text, std::string_view key);

// Gives the damaged file a second name beside it, "<stem>.broken-<whole seconds since
// 1970>.<suffix>" (a number after the stamp when that name is taken), by a hard link or else a
// whole copy, before anything replaces the file: the file itself is never renamed away. A file
// already kept aside under such a name keeps that one, so a salvage a kill cut short makes no
// second copy. The second name, or nothing when neither could be made.
std::optional<QString> keepAside(const QString& path);

} // namespace StoreSalvage
} // namespace sorvel
