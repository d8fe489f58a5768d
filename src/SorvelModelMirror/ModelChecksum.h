#pragma once

#include <QString>

namespace sorvel::mirror::ModelChecksum {

// SHA-256 of the file as 64 lower-case hex digits, streamed in 1 MiB reads; ForeignError when
// the file cannot be opened or read.
QString sha256(const QString& filePath);
// Digest comparison without regard to letter case; false for a missing or unreadable file.
bool matches(const QString& filePath, const QString& expected);
// checksumMismatch(role, expected, actual) on a difference; file errors pass through.
void verify(const QString& filePath, const QString& expected, const QString& role);

} // namespace sorvel::mirror::ModelChecksum
