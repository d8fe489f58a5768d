#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace sorvel::vault {

// Safe file and folder names from any title, and free names in a folder.
namespace VaultFileName {

// Slash, backslash, colon, asterisk, question mark, double quote, less-than, greater-than, bar.
extern const QString illegalCharacters;
constexpr int maximumLength = 120;
// What the file system takes of one name, in bytes of UTF-8.
constexpr int maximumBytes = 255;

// Forbidden and control characters (Cc, Cf) become spaces, runs of whitespace one space, dots and
// whitespace leave both ends, and the result keeps at most 120 characters and 255 bytes; an empty
// result gives the fallback, unchanged.
QString sanitize(const QString& name, const QString& fallback);

// The name cut at whole characters (grapheme clusters), its trailing dots and spaces removed
// again, so that the name followed by `tail` (a copy number, an extension) fits in 255 bytes.
QString fitted(const QString& name, const QString& tail);

// Anything at a path, a dangling link included.
using ExistsCheck = std::function<bool(const QString& path)>;

// "<base><suffix>" for n = 1, "<base> (n)<suffix>" after that; the suffix is "." + extension
// when the extension is not empty. The base is cut to fit the whole name in 255 bytes.
QString candidate(const QString& base, const QString& fileExtension, int n);
// "<base> (XXXXXXXX)<suffix>" with eight characters of a new upper-case UUID.
QString randomCandidate(const QString& base, const QString& fileExtension);

// The first candidate for n = 1…limit that nothing in the folder holds, else the random one
// unchecked. A name is free only at the moment of its check.
QString uniqueFileName(const QString& base, const QString& fileExtension, const QString& folder,
                       int limit = 999, const ExistsCheck& exists = {});

// Makes a new item under the first free name: the candidates for n = 1…limit, then a few random
// ones. `create` makes the item at a path and fails with a platform::FileError of EEXIST when the
// name was taken between the check and the make, so nothing made meanwhile is ever replaced; its
// other errors go through to the caller. The path made, or nothing when every name was taken.
std::optional<QString> createFirstFree(const QString& folder, const QString& base, const QString& fileExtension,
                                       const std::function<void(const QString& path)>& create, int limit = 999);

} // namespace VaultFileName
} // namespace sorvel::vault
