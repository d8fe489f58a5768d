#pragma once

#include "APIClient.h"
#include "SSEClient.h"
#include "SyncBackendAPI.h"

namespace sorvel::api {

// The change feed over the server client and its event streams.
class APIClientSyncBackend final : public SyncBackendAPI {
public:
    APIClientSyncBackend(APIClient apiClient, SSEClient sseClient, APIDecoderFactory decoderFactory);

    // SyncEndpoints::backfill through the client; its APIError passes through.
    QCoro::Task<SyncPage> backfill(std::optional<QString> cursor, int limit) const override;
    // "/api/sync/stream" with the cursor, bearer with one refresh after a 401.
    SyncChangeStream subscribe(const std::optional<QString>& cursor) const override;

private:
    APIClient m_apiClient;
    SSEClient m_sseClient;
    APIDecoderFactory m_decoderFactory;
};

} // namespace sorvel::api
