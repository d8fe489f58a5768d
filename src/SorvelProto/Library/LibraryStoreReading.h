#pragma once

#include "SorvelProto/Library/JsonReading.h"
#include "SorvelProto/Library/LibraryStore.h"

#include <cstring>
#include <string_view>

namespace sorvel::proto::LibraryStore {

// A key of the file's own: compared without a call, as a library has a great many of them.
template <std::size_t N>
inline bool named(std::string_view key, const char (&name)[N]) {
    return key.size() == N - 1 && std::memcmp(key.data(), name, N - 1) == 0;
}

// Within the library file's reading only: one record and the tombstones, each throwing the
// DecodingError of its first fault, and a fault's text as load reports it.
SavedItem readItem(JsonReading::Element value, StoredLines::Builder& lines);
QList<SorvelLink::Grave> readGraves(JsonReading::Element value);
QString describeFailure(const DecodingError& error, const QString& where);

// The decoding of load; inPlace, when given, holds the same bytes, which a large file's parse
// changes while it reads them and puts back afterwards.
Decoded decodeWith(const QByteArray& bytes, const LoadOptions& options, JsonReading::FileBytes* inPlace);

// What stands whole in bytes that do not parse as one document: the tombstones' list and each
// record of the list as the bytes of one balanced value, with what of the list breaks off or
// cannot be told apart. Work linear in the bytes, nesting bounded; nothing when the bytes are no
// object holding a list of records.
struct WholeParts {
    std::optional<std::string_view> graves;
    // Each whole record with its place in the file's list.
    std::vector<std::pair<std::string_view, qsizetype>> records;
    QList<LostRecord> lost;
};
std::optional<WholeParts> wholeParts(std::string_view bytes);
// A record left out, named from those of its members that stand whole: "id", "title" and
// "audioPath".
LostRecord lostRecord(std::string_view bytes, qsizetype index, QString failure);

} // namespace sorvel::proto::LibraryStore
