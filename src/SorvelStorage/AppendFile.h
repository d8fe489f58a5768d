#pragma once

#include <QByteArray>
#include <QString>

namespace sorvel::AppendFile {

// Appends the bytes at the end of the file in one write, so concurrent writers of whole lines
// never tear each other's lines; creates the file (mode 0600) and its folder (0700) when missing,
// and takes the group's and others' access from a file that has it: a journal may hold links and
// codes. False when the file cannot be opened or written.
bool append(const QString& path, const QByteArray& bytes);
// True when the file is not empty and its last byte is not a line feed: a line was cut off.
bool endsMidLine(const QString& path);

} // namespace sorvel::AppendFile
