#include "APIClientMapBackend.h"

#include "MapEndpoints.h"

namespace sorvel::api {
namespace {

QCoro::Task<KnowledgeMapResponse> loadSnapshot(APIClient client, QString graphSetID) {
    // Built in the task: a refused id fails the awaited task before any request.
    auto sending = client.send(MapEndpoints::snapshot(graphSetID));
    co_return co_await sending;
}

} // namespace

APIClientMapBackend::APIClientMapBackend(APIClient apiClient)
    : m_apiClient(std::move(apiClient)) {}

QCoro::Task<KnowledgeMapResponse> APIClientMapBackend::loadMap(QString graphSetID) const {
    return loadSnapshot(m_apiClient, std::move(graphSetID));
}

BlockedMapBackend::BlockedMapBackend(QString message)
    : m_message(std::move(message)) {}

QCoro::Task<KnowledgeMapResponse> BlockedMapBackend::loadMap(QString) const {
    throw APIError::transport(m_message);
    co_return {};
}

} // namespace sorvel::api
