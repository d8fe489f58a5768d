#pragma once

#include <QString>

namespace sorvel::diagnostics {

// Default paths of the module and the naming of log archives. The application passes its own
// paths; these defaults name files it does not use.
namespace DiagnosticsLogLocation {

QString defaultHomeDirectory();
QString defaultLogDirectoryURL(const QString& homeDirectory = defaultHomeDirectory());
QString defaultLogFileURL(const QString& homeDirectory = defaultHomeDirectory());
QString defaultUploadQueueURL(const QString& homeDirectory = defaultHomeDirectory());
// "proto.jsonl" → "proto.<index>.jsonl" beside it; a name without extension gets ".<index>".
QString archiveURL(const QString& fileURL, int index);

} // namespace DiagnosticsLogLocation
} // namespace sorvel::diagnostics
