/*
 * Runs one request to its end, with the exchange owning the reply until the coroutine is left.
 */
#include "NetworkAPITransport.h"

#include "NetworkReplyExchange.h"
#include "URLError.h"

#include <qcoro/qcoronetworkreply.h>

namespace sorvel::api {

QCoro::Task<APITransportResponse> NetworkAPITransport::data(APIRequest request, std::stop_token stop) {
    if (stop.stop_requested()) throw URLError(URLError::cancelled, request.url);
    NetworkReplyExchange exchange(request);
    exchange.cancelOn(stop);
    QNetworkReply* reply = exchange.reply();
    co_await reply;
    // A status such as 404 is returned as a response, not thrown.
    if (exchange.failedBelowHTTP()) throw exchange.error();
    co_return APITransportResponse{exchange.reply()->readAll(), exchange.statusCode()};
}

} // namespace sorvel::api
