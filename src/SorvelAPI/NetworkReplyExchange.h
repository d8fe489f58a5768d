#pragma once

#include "APIRequest.h"

#include <QNetworkReply>
#include <QPointer>
#include <memory>
#include <optional>
#include <stop_token>

namespace sorvel::api {

class URLError;

// One reply on the calling thread's network manager, with what it takes to tell a caller's
// cancellation from Qt's idle time-out and to name a TLS failure. Owns the reply; deleting the
// exchange aborts an unfinished one and closes its connection.
class NetworkReplyExchange {
public:
    explicit NetworkReplyExchange(const APIRequest& request);
    ~NetworkReplyExchange();
    NetworkReplyExchange(const NetworkReplyExchange&) = delete;
    NetworkReplyExchange& operator=(const NetworkReplyExchange&) = delete;

    [[nodiscard]] QNetworkReply* reply() const { return m_reply; }
    // The receiver for connections to the reply that must end with the exchange.
    [[nodiscard]] QObject* context() const { return m_context.get(); }
    [[nodiscard]] std::optional<int> statusCode() const;
    // The reply ended below HTTP: a failure the client must not read as an answer. A status
    // other than 2xx stays an answer whatever Qt reports besides it.
    [[nodiscard]] bool failedBelowHTTP() const;
    [[nodiscard]] URLError error() const;

    // Aborts on this thread as a caller's cancellation.
    void cancel();
    // Routes a stop request from any thread to cancel().
    void cancelOn(std::stop_token stop);

private:
    struct Shared {
        bool cancelledByCaller = false;
        QList<QSslError> sslErrors;
    };

    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::optional<std::stop_callback<std::function<void()>>> m_onStop;
};

} // namespace sorvel::api
