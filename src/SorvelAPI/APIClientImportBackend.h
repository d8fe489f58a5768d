/*
 * Declares the import backend that talks to the server and one that refuses, behind the same
 * ImportBackendAPI. Five operations return tasks and report failure when awaited;
 * subscribeImportProgress returns a stream directly and reports failure through it. Callers
 * therefore need two ways of handling errors, whichever backend they hold.
 */
#pragma once

#include "APIClient.h"
#include "ImportBackendAPI.h"
#include "SSEClient.h"

namespace sorvel::api {

// The import service over the server client and its event streams. A plain value; copies share
// the clients.
class APIClientImportBackend final : public ImportBackendAPI {
public:
    APIClientImportBackend(APIClient apiClient, SSEClient sseClient);

    QCoro::Task<ImportItem> importFile(ImportFileRequest request) const override;
    QCoro::Task<ImportItem> importUrl(ImportURLRequest request) const override;
    QCoro::Task<ImportItem> importText(ImportTextRequest request) const override;
    QCoro::Task<std::vector<ImportItem>> listImportQueue(int limit,
                                                         std::optional<QString> cursor) const override;
    QCoro::Task<std::vector<ImportHistoryItem>>
    listImportHistory(int limit, std::optional<QString> cursor) const override;
    // Not a task: it returns without waiting, and an id that is refused shows up when the stream
    // is read.
    ImportProgressStream subscribeImportProgress(QString importID) const override;

private:
    // Carries the imports and both lists.
    APIClient m_apiClient;
    // Used only for subscribeImportProgress.
    SSEClient m_sseClient;
};

// Refuses everything with its message, as APIError::transport, and makes no request.
class BlockedImportBackend final : public ImportBackendAPI {
public:
    explicit BlockedImportBackend(QString message);

    QCoro::Task<ImportItem> importFile(ImportFileRequest request) const override;
    QCoro::Task<ImportItem> importUrl(ImportURLRequest request) const override;
    QCoro::Task<ImportItem> importText(ImportTextRequest request) const override;
    QCoro::Task<std::vector<ImportItem>> listImportQueue(int limit,
                                                         std::optional<QString> cursor) const override;
    QCoro::Task<std::vector<ImportHistoryItem>>
    listImportHistory(int limit, std::optional<QString> cursor) const override;
    ImportProgressStream subscribeImportProgress(QString importID) const override;

private:
    // The text of each refusal, in the tasks and in the stream alike.
    QString m_message;
};

} // namespace sorvel::api
