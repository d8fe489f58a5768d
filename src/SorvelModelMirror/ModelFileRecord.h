#pragma once

#include <QString>
#include <optional>

namespace sorvel::mirror {

// The digests of an installed model's files, written when the install takes files the mirror
// verified, so a loader hands an engine only files that are still what was verified: an engine
// that would end the process on a damaged model never sees one. The record is a hidden file in
// the model folder in sha256sum's form ("<digest>  <relative path>" per line, sorted).
namespace ModelFileRecord {

inline constexpr const char* fileName = ".sorvel-sha256sums";

enum class Problem {
    unrecorded, // no record, or the file is not in it
    changed,    // missing, unreadable, or its digest differs from the record's
};

// Records every regular file below folder (hidden ones too, the record itself excepted).
// ForeignError when a file cannot be read or the record cannot be written.
void write(const QString& folder);

// Whether the file (relative to folder) is in the record with the digest it has now.
std::optional<Problem> check(const QString& folder, const QString& relativePath);

} // namespace ModelFileRecord
} // namespace sorvel::mirror
