#pragma once

#include "HttpMessages.h"
#include "HttpStream.h"
#include "SelfSignedCertificate.h"
#include "ServerDoubles/HttpListener.h"

#include <QSslConfiguration>
#include <QThread>
#include <QUrl>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace sorvel::test {

class HttpServerWorker;

// An HTTP/1.1 server on a random 127.0.0.1 port, serving from its own thread so clients on the
// test's thread (async Qt) and blocking code alike can talk to it. Answers come from the queue
// first, then from the handler (called on the server thread), else 404. Every request is kept.
class LoopbackHttpServer {
public:
    enum class Scheme { http, https };
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit LoopbackHttpServer(Scheme scheme = Scheme::http);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    [[nodiscard]] quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" (or https), without a trailing slash.
    [[nodiscard]] QUrl baseUrl() const;
    // The base with a path (and query) appended as given, e.g. url("/v4/api").
    [[nodiscard]] QUrl url(const QString& pathAndQuery) const;

    void enqueue(HttpResponse response);
    void setHandler(Handler handler);

    [[nodiscard]] QList<HttpRequest> requests() const;
    [[nodiscard]] int requestCount() const;
    // Waits (running the caller's events) until at least count requests have arrived.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // Connections: accepted ever, open now, and closed by the client's side.
    [[nodiscard]] int acceptedConnections() const;
    [[nodiscard]] int openConnections() const;
    [[nodiscard]] int connectionsClosedByClient() const;
    bool waitForOpenConnections(int count,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool waitForClosedByClient(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The HTTPS variant's certificate, and a client configuration that trusts it.
    [[nodiscard]] QSslCertificate certificate() const { return m_identity.certificate; }
    [[nodiscard]] QSslConfiguration trustingConfiguration() const;
    // TLS handshakes the server has completed.
    [[nodiscard]] int encryptedConnections() const;

    // Server side.
    struct State {
        mutable std::mutex mutex;
        mutable std::condition_variable changed;
        std::deque<HttpResponse> queue;
        Handler handler;
        QList<HttpRequest> requests;
        int accepted = 0;
        int open = 0;
        int closedByClient = 0;
        int encrypted = 0;
    };

private:
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;

    Scheme m_scheme;
    SelfSignedCertificate m_identity;
    State m_state;
    QThread m_thread;
    HttpServerWorker* m_worker = nullptr;
    quint16 m_port = 0;
};

} // namespace sorvel::test
