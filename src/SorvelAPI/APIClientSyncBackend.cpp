/*
 * Fetches pages of past changes through the request client and opens the live feed through the
 * event-stream client, both starting from a caller's cursor. The two paths share no mutable state
 * here.
 */
#include "APIClientSyncBackend.h"

#include "SyncEndpoints.h"

namespace sorvel::api {

APIClientSyncBackend::APIClientSyncBackend(APIClient apiClient, SSEClient sseClient,
                                           APIDecoderFactory decoderFactory)
    : m_apiClient(std::move(apiClient))
    , m_sseClient(std::move(sseClient))
    , m_decoderFactory(std::move(decoderFactory)) {}

QCoro::Task<SyncPage> APIClientSyncBackend::backfill(std::optional<QString> cursor, int limit) const {
    const APIClient client = m_apiClient;
    auto sending = client.send(SyncEndpoints::backfill(cursor, limit));
    co_return co_await sending;
}

// Not a coroutine: it returns the stream object at once, and the decoder factory goes along with
// it for reading the events.
SyncChangeStream APIClientSyncBackend::subscribe(const std::optional<QString>& cursor) const {
    return SyncChangeStream(m_sseClient.stream(SyncEndpoints::streamPath,
                                               SyncEndpoints::streamQueryItems(cursor),
                                               APIAuthRequirement::bearer(true)),
                            m_decoderFactory);
}

} // namespace sorvel::api
