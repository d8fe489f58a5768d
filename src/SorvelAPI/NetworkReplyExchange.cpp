#include "NetworkReplyExchange.h"

#include "ThreadNetworkManager.h"
#include "URLError.h"

namespace sorvel::api {
namespace {

bool isNetworkLayerError(QNetworkReply::NetworkError error) {
    return error != QNetworkReply::NoError &&
           (error < QNetworkReply::ContentAccessDenied || error >= QNetworkReply::ProtocolUnknownError) &&
           error < QNetworkReply::InternalServerError;
}

} // namespace

NetworkReplyExchange::NetworkReplyExchange(const APIRequest& request)
    : m_url(request.url) {
    QNetworkAccessManager& manager = threadNetworkManager();
    const QNetworkRequest networkRequest = request.networkRequest();
    m_reply = request.body ? manager.sendCustomRequest(networkRequest, request.method, *request.body)
                           : manager.sendCustomRequest(networkRequest, request.method);
    QObject::connect(m_reply, &QNetworkReply::sslErrors, context(),
                     [shared = m_shared](const QList<QSslError>& errors) { shared->sslErrors = errors; });
}

NetworkReplyExchange::~NetworkReplyExchange() {
    // Deregistered first: a stop request can no longer reach the reply once it is going away.
    m_onStop.reset();
    if (!m_reply) return;
    // Only our own connections go: Qt's internal ones carry the abort to the connection.
    m_context.reset();
    QNetworkReply* reply = m_reply;
    if (!reply->isFinished()) {
        m_shared->cancelledByCaller = true;
        reply->abort();
    }
    reply->deleteLater();
}

std::optional<int> NetworkReplyExchange::statusCode() const {
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return std::nullopt;
    return status.toInt();
}

bool NetworkReplyExchange::failedBelowHTTP() const {
    const auto status = statusCode();
    if (!status) return m_reply->error() != QNetworkReply::NoError;
    // A 2xx body cut off by a lost connection, a time-out or a cancellation is no success.
    return *status >= 200 && *status <= 299 && isNetworkLayerError(m_reply->error());
}

URLError NetworkReplyExchange::error() const {
    return URLError::fromReply(m_reply->error(), m_reply->errorString(), m_url, m_shared->sslErrors,
                               m_shared->cancelledByCaller);
}

void NetworkReplyExchange::cancel() {
    if (!m_reply || m_reply->isFinished()) return;
    m_shared->cancelledByCaller = true;
    m_reply->abort();
}

void NetworkReplyExchange::cancelOn(std::stop_token stop) {
    // The callback may run on any thread; the reply is only touched on its own. It cannot outlive
    // the reply: the destructor deregisters it before the reply is deleted (later, on this thread).
    QNetworkReply* reply = m_reply;
    std::function<void()> relay = [reply, shared = m_shared] {
        QMetaObject::invokeMethod(
            reply,
            [reply, shared] {
                if (reply->isFinished()) return;
                shared->cancelledByCaller = true;
                reply->abort();
            },
            Qt::QueuedConnection);
    };
    m_onStop.emplace(std::move(stop), std::move(relay));
}

} // namespace sorvel::api
