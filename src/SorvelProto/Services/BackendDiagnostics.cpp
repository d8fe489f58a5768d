/*
 * Builds the shared diagnostics client on the first call: a live client over a bounded log file,
 * wrapped so that network results also reach the action journal.
 */
#include "BackendDiagnostics.h"

#include "BackendJournalMirror.h"
#include "SorvelDiagnostics/DiagnosticsLogger.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>

namespace sorvel::proto::Backend {

const diagnostics::DiagnosticsClient& diagnostics() {
    // The initialiser runs once even when threads race here, and the logs folder is read at that
    // moment.
    static const diagnostics::DiagnosticsClient client = [] {
        const QString file =
            QDir(storage::SorvelStorage::current().logsDirectory()).filePath(QStringLiteral("proto.jsonl"));
        const diagnostics::DiagnosticsLogger logger(file, diagnosticsMaxFileSizeBytes,
                                                    diagnosticsRetainedFileCount);
        return journalMirror(diagnostics::DiagnosticsClient::live(logger), &Trace::write);
    }();
    return client;
}

} // namespace sorvel::proto::Backend
