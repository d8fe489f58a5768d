#pragma once

#include <QString>
#include <memory>

namespace sorvel::diagnostics {

class DiagnosticsUploadQueue;

// Empties the diagnostics log, removes its archives and empties the upload queue, all under the
// diagnostics lock. No other file is touched.
class DiagnosticsCleaner {
public:
    DiagnosticsCleaner(QString logFileURL, int retainedFileCount,
                       std::shared_ptr<DiagnosticsUploadQueue> uploadQueue);

    // Throws the first error; what was already emptied or deleted stays so.
    void clear() const;

private:
    QString m_logFileURL;
    int m_retainedFileCount;
    std::shared_ptr<DiagnosticsUploadQueue> m_uploadQueue;
};

} // namespace sorvel::diagnostics
