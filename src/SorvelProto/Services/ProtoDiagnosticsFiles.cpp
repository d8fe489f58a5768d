/*
 * Keeps one upload queue behind a replaceable shared pointer, made on first use.
 */
#include "ProtoDiagnosticsFiles.h"

#include "SorvelStorage/SorvelStorage.h"

#include <QDir>

namespace sorvel::proto::ProtoDiagnosticsFiles {

namespace {

std::shared_ptr<diagnostics::DiagnosticsUploadQueue> madeNow() {
    return std::make_shared<diagnostics::DiagnosticsUploadQueue>(
        QDir(storage::SorvelStorage::current().logsDirectory()).filePath(QStringLiteral("proto.upload.json")),
        diagnostics::DiagnosticsUploadQueue::defaultCapacity);
}

// Returns the slot itself, so reopening can assign to it. A caller that kept the public function's
// reference sees the new queue; one that copied the pointer keeps the old.
std::shared_ptr<diagnostics::DiagnosticsUploadQueue>& held() {
    static auto queue = madeNow();
    return queue;
}

} // namespace

const std::shared_ptr<diagnostics::DiagnosticsUploadQueue>& uploadQueue() {
    return held();
}

void reopenUploadQueue() {
    held() = madeNow();
}

} // namespace sorvel::proto::ProtoDiagnosticsFiles
