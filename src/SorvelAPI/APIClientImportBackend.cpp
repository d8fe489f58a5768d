/*
 * Starts imports, lists them and follows their progress. Imports go through enqueue, which builds
 * the request inside its task and turns the job answer into an ImportItem; the two lists go
 * through listed, which converts a page of jobs into the wanted item type. Progress uses the event
 * stream client instead and returns a stream, not a task, so its errors are carried by the stream.
 * The blocked backend follows the same split: tasks that throw and a stream that has failed.
 */
#include "APIClientImportBackend.h"

namespace sorvel::api {
namespace {

// The endpoint is built inside the task, so an unencodable body or a refused form part fails the
// awaited task before any request.
template <typename Build>
QCoro::Task<ImportItem> enqueue(APIClient client, Build build) {
    // Calls build once per import, inside the task.
    auto sending = client.send(build());
    const ImportJobResponse job = co_await sending;
    co_return job.item();
}

// Item is chosen by the caller and needs a static from(ImportJobResponse). The endpoint arrives
// ready made, unlike in enqueue, so it is built during the call and not inside the task.
template <typename Item>
QCoro::Task<std::vector<Item>> listed(APIClient client, APIEndpoint<ImportPageResponse> endpoint) {
    auto sending = client.send(std::move(endpoint));
    const ImportPageResponse page = co_await sending;
    // One item per job in the page's order: three jobs give three items, an empty page an empty
    // vector. Only the items are handed on, nothing else from the page.
    std::vector<Item> items;
    items.reserve(page.items.size());
    for (const ImportJobResponse& job : page.items)
        items.push_back(Item::from(job));
    co_return items;
}

} // namespace

APIClientImportBackend::APIClientImportBackend(APIClient apiClient, SSEClient sseClient)
    : m_apiClient(std::move(apiClient))
    , m_sseClient(std::move(sseClient)) {}

QCoro::Task<ImportItem> APIClientImportBackend::importFile(ImportFileRequest request) const {
    // The init-capture moves the request into the lambda, where [=] would copy it.
    return enqueue(m_apiClient, [request = std::move(request)] {
        // The boundary is made together with the endpoint, so each import gets its own call to
        // makeBoundary.
        return ImportEndpoints::importFile(request, ImportEndpoints::makeBoundary());
    });
}

QCoro::Task<ImportItem> APIClientImportBackend::importUrl(ImportURLRequest request) const {
    return enqueue(m_apiClient,
                   [request = std::move(request)] { return ImportEndpoints::importURL(request); });
}

QCoro::Task<ImportItem> APIClientImportBackend::importText(ImportTextRequest request) const {
    return enqueue(m_apiClient,
                   [request = std::move(request)] { return ImportEndpoints::importText(request); });
}

QCoro::Task<std::vector<ImportItem>>
APIClientImportBackend::listImportQueue(int limit, std::optional<QString> cursor) const {
    return listed<ImportItem>(m_apiClient, ImportEndpoints::queue(limit, cursor));
}

QCoro::Task<std::vector<ImportHistoryItem>>
APIClientImportBackend::listImportHistory(int limit, std::optional<QString> cursor) const {
    return listed<ImportHistoryItem>(m_apiClient, ImportEndpoints::history(limit, cursor));
}

ImportProgressStream APIClientImportBackend::subscribeImportProgress(QString importID) const {
    // Declared outside the try block because the stream is opened after it; only the building of
    // the path is guarded.
    QString path;
    try {
        path = ImportEndpoints::progressPath(importID);
    } catch (...) {
        // A refused id opens nothing: the stream ends with the refusal at its first read.
        return ImportProgressStream::failed(std::current_exception());
    }
    return ImportProgressStream(m_sseClient.stream(path, {}, APIAuthRequirement::bearer(true)));
}

BlockedImportBackend::BlockedImportBackend(QString message)
    : m_message(std::move(message)) {}

QCoro::Task<ImportItem> BlockedImportBackend::importFile(ImportFileRequest) const {
    throw APIError::transport(m_message);
    // Unreachable, but it makes the function a coroutine: the refusal is stored in the task and
    // thrown at co_await, not from the call. The other blocked tasks below rely on the same line.
    co_return {};
}

QCoro::Task<ImportItem> BlockedImportBackend::importUrl(ImportURLRequest) const {
    throw APIError::transport(m_message);
    co_return {};
}

QCoro::Task<ImportItem> BlockedImportBackend::importText(ImportTextRequest) const {
    throw APIError::transport(m_message);
    co_return {};
}

QCoro::Task<std::vector<ImportItem>> BlockedImportBackend::listImportQueue(int,
                                                                           std::optional<QString>) const {
    throw APIError::transport(m_message);
    co_return {};
}

QCoro::Task<std::vector<ImportHistoryItem>>
BlockedImportBackend::listImportHistory(int, std::optional<QString>) const {
    throw APIError::transport(m_message);
    co_return {};
}

ImportProgressStream BlockedImportBackend::subscribeImportProgress(QString) const {
    // There is no task here to hold an exception, so the error is wrapped without being thrown and
    // handed to the stream.
    return ImportProgressStream::failed(std::make_exception_ptr(APIError::transport(m_message)));
}

} // namespace sorvel::api
