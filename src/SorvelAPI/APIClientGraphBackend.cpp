/*
 * Holds two interchangeable graph backends: one sends requests through the server client, the
 * other fails each operation with a fixed message. The first passes endpoint-making lambdas to
 * sendGraphCall, which builds, sends and awaits inside one task. The second throws inside
 * coroutines, so a caller meets the refusal at co_await, just where a failed request would show
 * up.
 */
#include "APIClientGraphBackend.h"

#include "GraphEndpoints.h"

namespace sorvel::api {
namespace {

// The endpoint is built inside the task, so a refused id or an unencodable body fails the
// awaited task, before any request.
template <typename Build>
auto sendGraphCall(APIClient client, Build build) -> QCoro::Task<typename decltype(build())::ResponseType> {
    // The client and the lambda are by-value parameters, so they live in the coroutine frame until
    // the answer arrives, independent of the backend that started the call.
    auto sending = client.send(build());
    co_return co_await sending;
}

} // namespace

APIClientGraphBackend::APIClientGraphBackend(APIClient apiClient)
    : m_apiClient(std::move(apiClient)) {}

QCoro::Task<GraphPageResponse> APIClientGraphBackend::listGraphs(bool includeArchived, qint64 limit,
                                                                 std::optional<QString> cursor) const {
    return sendGraphCall(m_apiClient, [=] { return GraphEndpoints::list(includeArchived, limit, cursor); });
}

QCoro::Task<GraphSummary> APIClientGraphBackend::getGraph(QString id) const {
    return sendGraphCall(m_apiClient, [=] { return GraphEndpoints::detail(id); });
}

QCoro::Task<GraphSummary> APIClientGraphBackend::createGraph(GraphCreateRequest request) const {
    return sendGraphCall(m_apiClient, [=] { return GraphEndpoints::create(request); });
}

QCoro::Task<GraphSummary> APIClientGraphBackend::updateGraph(QString id, GraphUpdateRequest request) const {
    return sendGraphCall(m_apiClient, [=] { return GraphEndpoints::update(id, request); });
}

QCoro::Task<GraphSummary> APIClientGraphBackend::archiveGraph(QString id) const {
    return sendGraphCall(m_apiClient, [=] { return GraphEndpoints::archive(id); });
}

QCoro::Task<GraphSummary> APIClientGraphBackend::restoreGraph(QString id) const {
    return sendGraphCall(m_apiClient, [=] { return GraphEndpoints::restore(id); });
}

// Awaits instead of returning the inner task, since the endpoint's response type is not void; the
// value is dropped and failures pass through.
QCoro::Task<> APIClientGraphBackend::deleteGraph(QString id) const {
    auto removing = sendGraphCall(m_apiClient, [=] { return GraphEndpoints::remove(id); });
    co_await removing;
}

BlockedGraphBackend::BlockedGraphBackend(QString message)
    : m_message(std::move(message)) {}

// Shared by the operations that yield a GraphSummary. The page and the void operations have other
// task types and throw for themselves.
QCoro::Task<GraphSummary> BlockedGraphBackend::refused() const {
    throw APIError::transport(m_message);
    // Never reached, but needed: a co_return makes this function a coroutine, so the exception
    // above is kept in the task and rises at co_await. Without it the throw would leave the call
    // directly. QCoro runs a task's body at once, so m_message is read before the call returns.
    co_return {};
}

QCoro::Task<GraphPageResponse> BlockedGraphBackend::listGraphs(bool, qint64, std::optional<QString>) const {
    throw APIError::transport(m_message);
    co_return {};
}

// The arguments are ignored, so a malformed id gets the same refusal as a good one.
QCoro::Task<GraphSummary> BlockedGraphBackend::getGraph(QString) const {
    return refused();
}

QCoro::Task<GraphSummary> BlockedGraphBackend::createGraph(GraphCreateRequest) const {
    return refused();
}

QCoro::Task<GraphSummary> BlockedGraphBackend::updateGraph(QString, GraphUpdateRequest) const {
    return refused();
}

QCoro::Task<GraphSummary> BlockedGraphBackend::archiveGraph(QString) const {
    return refused();
}

QCoro::Task<GraphSummary> BlockedGraphBackend::restoreGraph(QString) const {
    return refused();
}

QCoro::Task<> BlockedGraphBackend::deleteGraph(QString) const {
    throw APIError::transport(m_message);
    // Keeps this a coroutine, as in refused(); a void task takes no value.
    co_return;
}

} // namespace sorvel::api
