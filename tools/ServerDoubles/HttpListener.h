#pragma once

#include "HttpMessages.h"

#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <functional>

namespace sorvel::doubles {

class HttpConnection;

// What a listener's owner decides and hears. Called on the listener's thread.
struct HttpServerEvents {
    // The answer to one request; required.
    std::function<HttpResponse(const HttpRequest&)> answer;
    // The answer to a request that could not be read (status 400, 413 or 431, and why); without
    // one such a connection is reset.
    std::function<HttpResponse(int status, const QByteArray& reason)> refuse;
    std::function<void(int serial)> accepted;
    std::function<void(const HttpRequest&)> received;
    std::function<void(bool byClient)> closed;
    std::function<void()> encrypted;
};

// Bounds on what one request may hold; 0 is unbounded.
struct HttpLimits {
    qsizetype headBytes = 0;
    qsizetype bodyBytes = 0;
};

// An HTTP/1.1 server on 127.0.0.1, and only there: keep-alive, pipelining, chunked bodies both
// ways, and TLS when given a certificate. Lives on the thread it was made on.
class HttpListener : public QTcpServer {
public:
    struct Tls {
        QSslCertificate certificate;
        QSslKey privateKey;
    };

    HttpListener(HttpServerEvents events, HttpLimits limits = {}, std::optional<Tls> tls = std::nullopt);
    ~HttpListener() override;

    // Port 0 takes a free one; false when the port is taken (errorString() says why).
    bool listenOnLoopback(quint16 port);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    // Only ever 127.0.0.1: listenOnLoopback() is the way in.
    using QTcpServer::listen;

    HttpServerEvents m_events;
    HttpLimits m_limits;
    std::optional<Tls> m_tls;
    int m_serial = 0;
    QList<QPointer<HttpConnection>> m_connections;
};

} // namespace sorvel::doubles
