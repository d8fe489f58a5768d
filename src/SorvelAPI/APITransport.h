#pragma once

#include "APIRequest.h"

#include <QByteArray>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stop_token>

namespace sorvel::api {

struct APITransportResponse {
    QByteArray body;
    // Absent: the answer was not an HTTP response.
    std::optional<int> statusCode;
};

// Performs one HTTP exchange. Below-HTTP failures are thrown (URLError for the network's own);
// any status, 4xx and 5xx included, is a response.
class APITransport {
public:
    virtual ~APITransport() = default;
    virtual QCoro::Task<APITransportResponse> data(APIRequest request, std::stop_token stop) = 0;
};

} // namespace sorvel::api
