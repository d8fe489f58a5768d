/*
 * Each method builds one endpoint from its arguments, hands it to a copy of the stored client and
 * awaits the typed answer. Nothing is caught here, so a failure from building or sending reaches
 * whoever awaits the task.
 */
#include "APIClientShareBackend.h"

#include "ShareEndpoints.h"

namespace sorvel::api {

APIClientShareBackend::APIClientShareBackend(APIClient apiClient)
    : m_apiClient(std::move(apiClient)) {}

QCoro::Task<ShareDetailResponse> APIClientShareBackend::createShare(ShareCreateRequest request) const {
    // The copy lives in the coroutine frame, so a call suspended at co_await no longer reads this
    // object when it resumes.
    const APIClient client = m_apiClient;
    auto endpoint = ShareEndpoints::create(request);
    auto sending = client.send(std::move(endpoint));
    co_return co_await sending;
}

QCoro::Task<IncomingSharesPageResponse> APIClientShareBackend::listIncomingShares(std::optional<QString> cursor,
                                                                                int limit) const {
    const APIClient client = m_apiClient;
    auto sending = client.send(ShareEndpoints::incoming(cursor, limit));
    co_return co_await sending;
}

QCoro::Task<PublicShareResponse> APIClientShareBackend::openPublicShare(QString slug,
                                                                        PublicShareAccessRequest access) const {
    const APIClient client = m_apiClient;
    auto endpoint = ShareEndpoints::publicShare(slug, access);
    auto sending = client.send(std::move(endpoint));
    co_return co_await sending;
}

} // namespace sorvel::api
