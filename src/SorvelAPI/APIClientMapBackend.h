#pragma once

#include "APIClient.h"
#include "MapBackendAPI.h"

namespace sorvel::api {

// The knowledge map over the server client. A plain value; copies share the client.
class APIClientMapBackend final : public MapBackendAPI {
public:
    explicit APIClientMapBackend(APIClient apiClient);

    QCoro::Task<KnowledgeMapResponse> loadMap(QString graphSetID) const override;

private:
    APIClient m_apiClient;
};

// Refuses with its message, as APIError::transport, and makes no request.
class BlockedMapBackend final : public MapBackendAPI {
public:
    explicit BlockedMapBackend(QString message);

    QCoro::Task<KnowledgeMapResponse> loadMap(QString graphSetID) const override;

private:
    QString m_message;
};

} // namespace sorvel::api
