#include "ProtoDiagnosticsFiles.h"

#include "SorvelStorage/SorvelStorage.h"

#include <QDir>

namespace sorvel::proto::ProtoDiagnosticsFiles {

const std::shared_ptr<diagnostics::DiagnosticsUploadQueue>& uploadQueue() {
    static const auto queue = std::make_shared<diagnostics::DiagnosticsUploadQueue>(
        QDir(storage::SorvelStorage::current().logsDirectory()).filePath(QStringLiteral("proto.upload.json")),
        diagnostics::DiagnosticsUploadQueue::defaultCapacity);
    return queue;
}

} // namespace sorvel::proto::ProtoDiagnosticsFiles
