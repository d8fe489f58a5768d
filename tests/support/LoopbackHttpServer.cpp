#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSslSocket>
#include <stdexcept>

namespace sorvel::test {

// The shared listener, with this server's queue, records and counts around it.
class HttpServerWorker : public doubles::HttpListener {
public:
    HttpServerWorker(LoopbackHttpServer::State& state, std::optional<Tls> tls)
        : doubles::HttpListener(events(state), {}, std::move(tls)) {}

private:
    static doubles::HttpServerEvents events(LoopbackHttpServer::State& state) {
        doubles::HttpServerEvents events;
        events.answer = [&state](const HttpRequest& request) { return responseFor(state, request); };
        events.accepted = [&state](int) {
            std::lock_guard lock(state.mutex);
            ++state.accepted;
            ++state.open;
            state.changed.notify_all();
        };
        events.received = [&state](const HttpRequest& request) {
            std::lock_guard lock(state.mutex);
            state.requests.append(request);
            state.changed.notify_all();
        };
        events.closed = [&state](bool byClient) {
            std::lock_guard lock(state.mutex);
            --state.open;
            if (byClient) ++state.closedByClient;
            state.changed.notify_all();
        };
        events.encrypted = [&state] {
            std::lock_guard lock(state.mutex);
            ++state.encrypted;
            state.changed.notify_all();
        };
        return events;
    }

    static HttpResponse responseFor(LoopbackHttpServer::State& state, const HttpRequest& request) {
        LoopbackHttpServer::Handler handler;
        {
            std::lock_guard lock(state.mutex);
            if (!state.queue.empty()) {
                HttpResponse response = std::move(state.queue.front());
                state.queue.pop_front();
                return response;
            }
            handler = state.handler;
        }
        if (handler) return handler(request);
        return HttpResponse::text("no scripted response for " + request.method + ' ' + request.target, 404);
    }
};

LoopbackHttpServer::LoopbackHttpServer(Scheme scheme)
    : m_scheme(scheme) {
    if (scheme == Scheme::https) {
        if (!QSslSocket::supportsSsl())
            throw std::runtime_error("Qt has no TLS backend here, the HTTPS test server cannot run");
        m_identity = SelfSignedCertificate::generate();
    }
    m_thread.setObjectName(QStringLiteral("loopback-http"));
    m_thread.start();
    QString failure;
    auto* anchor = new QObject;
    anchor->moveToThread(&m_thread);
    QMetaObject::invokeMethod(
        anchor,
        [&] {
            std::optional<doubles::HttpListener::Tls> tls;
            if (scheme == Scheme::https)
                tls = doubles::HttpListener::Tls{m_identity.certificate, m_identity.privateKey};
            m_worker = new HttpServerWorker(m_state, std::move(tls));
            if (!m_worker->listenOnLoopback(0)) failure = m_worker->errorString();
            m_port = m_worker->serverPort();
            delete anchor;
        },
        Qt::BlockingQueuedConnection);
    if (!failure.isEmpty())
        throw std::runtime_error("loopback HTTP server could not listen: " + failure.toStdString());
}

LoopbackHttpServer::~LoopbackHttpServer() {
    QMetaObject::invokeMethod(
        m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QUrl LoopbackHttpServer::baseUrl() const {
    QUrl url;
    url.setScheme(m_scheme == Scheme::https ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    return url;
}

QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const {
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void LoopbackHttpServer::enqueue(HttpResponse response) {
    std::lock_guard lock(m_state.mutex);
    m_state.queue.push_back(std::move(response));
}

void LoopbackHttpServer::setHandler(Handler handler) {
    std::lock_guard lock(m_state.mutex);
    m_state.handler = std::move(handler);
}

QList<HttpRequest> LoopbackHttpServer::requests() const {
    std::lock_guard lock(m_state.mutex);
    return m_state.requests;
}

int LoopbackHttpServer::requestCount() const {
    std::lock_guard lock(m_state.mutex);
    return int(m_state.requests.size());
}

int LoopbackHttpServer::acceptedConnections() const {
    std::lock_guard lock(m_state.mutex);
    return m_state.accepted;
}

int LoopbackHttpServer::openConnections() const {
    std::lock_guard lock(m_state.mutex);
    return m_state.open;
}

int LoopbackHttpServer::connectionsClosedByClient() const {
    std::lock_guard lock(m_state.mutex);
    return m_state.closedByClient;
}

int LoopbackHttpServer::encryptedConnections() const {
    std::lock_guard lock(m_state.mutex);
    return m_state.encrypted;
}

bool LoopbackHttpServer::waitForRequests(int count, std::chrono::milliseconds timeout) const {
    return waitFor([&] { return m_state.requests.size() >= count; }, timeout);
}

bool LoopbackHttpServer::waitForOpenConnections(int count, std::chrono::milliseconds timeout) const {
    return waitFor([&] { return m_state.open == count; }, timeout);
}

bool LoopbackHttpServer::waitForClosedByClient(int count, std::chrono::milliseconds timeout) const {
    return waitFor([&] { return m_state.closedByClient >= count; }, timeout);
}

QSslConfiguration LoopbackHttpServer::trustingConfiguration() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(m_identity.certificate);
    return configuration;
}

bool LoopbackHttpServer::waitFor(const std::function<bool()>& condition,
                                 std::chrono::milliseconds timeout) const {
    // Condition is read under the state's lock; the caller's own events run in between.
    QDeadlineTimer deadline(timeout);
    const bool hasLoop = QCoreApplication::instance() != nullptr;
    std::unique_lock lock(m_state.mutex);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        if (hasLoop) {
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            lock.lock();
            m_state.changed.wait_for(lock, std::chrono::milliseconds(1));
        } else {
            m_state.changed.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    return true;
}

} // namespace sorvel::test
