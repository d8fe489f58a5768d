#pragma once

#include "ImportEndpoints.h"
#include "ImportProgressStream.h"

#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace sorvel::api {

// The server's import service: files, links and texts taken into a knowledge graph, the queue,
// the history and one import's live progress. Every failure is the server client's APIError (or
// the encoder's, before sending), passed through unchanged.
class ImportBackendAPI {
public:
    virtual ~ImportBackendAPI() = default;

    virtual QCoro::Task<ImportItem> importFile(ImportFileRequest request) const = 0;
    virtual QCoro::Task<ImportItem> importUrl(ImportURLRequest request) const = 0;
    virtual QCoro::Task<ImportItem> importText(ImportTextRequest request) const = 0;
    // The page's items only; its cursor is not handed back.
    virtual QCoro::Task<std::vector<ImportItem>> listImportQueue(int limit,
                                                                 std::optional<QString> cursor) const = 0;
    virtual QCoro::Task<std::vector<ImportHistoryItem>>
    listImportHistory(int limit, std::optional<QString> cursor) const = 0;
    // Opened at once; never fails itself.
    virtual ImportProgressStream subscribeImportProgress(QString importID) const = 0;
};

} // namespace sorvel::api
