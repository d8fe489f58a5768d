#pragma once

#include "APIClient.h"
#include "ShareRecords.h"

namespace sorvel::api {

// The share family through the server client; each call is one request, and every failure is the
// client's APIError (or the encoder's, for a body that cannot be written).
class APIClientShareBackend {
public:
    explicit APIClientShareBackend(APIClient apiClient);

    QCoro::Task<ShareDetailResponse> createShare(ShareCreateRequest request) const;
    QCoro::Task<IncomingSharesPageResponse> listIncomingShares(std::optional<QString> cursor, int limit) const;
    QCoro::Task<PublicShareResponse> openPublicShare(QString slug, PublicShareAccessRequest access) const;

private:
    APIClient m_apiClient;
};

} // namespace sorvel::api
