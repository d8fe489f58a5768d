#pragma once

#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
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

// Where an entry may begin after damage: where `text` occurs, the entry beginning `offset` bytes
// into it, and only where `fits` (when given) finds an entry's head there. A mark only the
// writer's layout puts there (a line feed and the entry's indentation, or its first key); `fits`
// tells such a mark from the same bytes at the end of a text. It looks at a bounded stretch, or
// up to the next quotation mark, so the work stays linear.
struct Mark {
    std::string_view text;
    std::size_t offset = 0;
    bool (*fits)(std::string_view bytes, std::size_t at) = nullptr;
};

// A text at `at` followed by a colon: a member's key. After a comma, only where a text ended
// before it (an object whose values are texts, written compact).
bool beginsKey(std::string_view bytes, std::size_t at);
// A text at `at` followed by a comma or the list's end: an element of a list of texts. After a
// comma, only where a text ended before it.
bool beginsText(std::string_view bytes, std::size_t at);

// The entries of a list found by a mark instead of their lines: the array whose "[" stands at
// `from` in `text`, up to its "]" or the end of `text`. After damage the next entry is looked for
// at the next mark. Each entry's bytes in the file's order, whether they read is the store's to
// judge. Work linear in the bytes.
struct Entries {
    std::vector<std::string_view> whole;
    // Entries begun but not whole.
    int lost = 0;
    // For each whole entry, how many were lost before it.
    std::vector<int> lostBefore;
};
Entries arrayEntries(std::string_view text, std::size_t from, const Mark& mark);
Entries arrayEntries(std::string_view text, std::size_t from, std::string_view entryStart, std::size_t offset = 0);
// The members of the object whose "{" stands at `from`, each as written from its key to the end
// of its value.
Entries objectMembers(std::string_view text, std::size_t from, const Mark& mark);

// A store of one JSON list or object read entry by entry, so that one entry that does not read
// costs only itself: each element, or each member as an object of its own. Whole when the file
// parses as one of that kind; else what still stands whole of it, found again after damage at
// the mark. An entry the store cannot decode is the store's to count lost.
struct Read {
    std::vector<nlohmann::json> entries;
    // The file parsed as written.
    bool whole = true;
    int lost = 0;
};
Read list(QByteArrayView bytes, const Mark& mark);
Read map(QByteArrayView bytes, const Mark& mark);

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
