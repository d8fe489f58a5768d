#pragma once

#include "APITransport.h"

namespace sorvel::api {

// The transport over Qt Network. Each call runs on the calling thread's own network manager, so
// one value serves any thread. A stop request aborts the exchange with URLError::cancelled; the
// request's idle time-out gives URLError::timedOut.
class NetworkAPITransport final : public APITransport {
public:
    QCoro::Task<APITransportResponse> data(APIRequest request, std::stop_token stop) override;
};

} // namespace sorvel::api
