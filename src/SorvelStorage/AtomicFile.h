#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace sorvel {

// Replaces a file as a whole or not at all: a temporary file in the same folder is written,
// flushed to disk and renamed over the target, so a crash never leaves a half-written store.
namespace AtomicFile {

struct Options {
    mode_t mode = 0644;
    bool createFolder = true;
    mode_t folderMode = 0755;
};

// A hidden name beside the path for a file that will take its place: "." + name + tag + a random
// part, shortened when that would pass the file-name limit.
QString temporarySibling(const QString& path, const QString& tag);

// Throws ForeignError when any step fails; the previous file is then left untouched.
void write(const QString& path, const QByteArray& bytes, const Options& options);
void write(const QString& path, const QByteArray& bytes);

} // namespace AtomicFile
} // namespace sorvel
