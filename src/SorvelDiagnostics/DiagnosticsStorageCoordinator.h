#pragma once

#include <QString>
#include <QUuid>
#include <mutex>

namespace sorvel::diagnostics {

// The one process-wide re-entrant lock under which the module changes the log file, its archives
// and the upload queue's file, and the in-memory revision of each such file.
namespace DiagnosticsStorageCoordinator {

std::recursive_mutex& lock();

// The current revision of the file, made on first ask. Different spellings of one file (symbolic
// links, "..") share one revision.
QUuid revision(const QString& filePath);
// A new random revision, so a batch read before a change is recognised as stale.
void advanceRevision(const QString& filePath);
// The key under which a file's revision is kept.
QString fileKey(const QString& filePath);

} // namespace DiagnosticsStorageCoordinator
} // namespace sorvel::diagnostics
