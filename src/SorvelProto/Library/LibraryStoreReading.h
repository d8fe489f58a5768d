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

} // namespace sorvel::proto::LibraryStore
