#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// What a store keeps of its file when the file no longer reads whole (cut short by a full disk or
// a kill, bytes in it overwritten): the entries of its lists that still stand whole, found with the
// JSON scanner, and a copy of the damaged file kept aside before the store writes what it kept.
namespace sorvel::StoreSalvage {

struct Entries {
    // Each entry's bytes, in the file's order; whether it reads is the store's to judge.
    std::vector<std::string_view> whole;
    // Entries begun but not whole.
    int lost = 0;
};

// The entries of the array whose "[" stands at `from` in `text`, up to its "]" or the end of
// `text`. After damage the next entry is looked for where `entryStart` next occurs, the entry
// beginning `offset` bytes into it: a mark only the writer's layout puts there (a line feed and
// the entry's indentation, or its first key). Work linear in the bytes.
Entries arrayEntries(std::string_view text, std::size_t from, std::string_view entryStart,
                     std::size_t offset = 0);

// Where the value of the object member `key` begins (past `"key":` and any space), or npos.
// Only for keys that the file holds once and never inside a text: a raw quotation mark is always
// escaped there, so `"key":` cannot stand in one.
std::size_t memberValue(std::string_view text, std::string_view key);

// Gives the damaged file a second name beside it, "<stem>.broken-<seconds since 1970>.<suffix>"
// (a number added when taken), by a hard link, else by a copy, so the file keeps its place until
// the store replaces it in one step. The copy's path; nothing when neither could be made.
std::optional<QString> keepAside(const QString& path);

} // namespace sorvel::StoreSalvage
