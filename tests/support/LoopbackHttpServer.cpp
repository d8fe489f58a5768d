#include "LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <stdexcept>

namespace sorvel::test {
namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool hasHeader(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

QByteArray frame(const QByteArray& data, bool chunked) {
    if (!chunked) return data;
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// A chunked body at the front of buffer: the decoded bytes and how much of buffer it took, or
// nothing while it is incomplete.
std::optional<std::pair<QByteArray, qsizetype>> decodeChunked(const QByteArray& buffer) {
    QByteArray body;
    qsizetype at = 0;
    while (true) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", at);
        if (lineEnd < 0) return std::nullopt;
        QByteArray sizeText = buffer.mid(at, lineEnd - at);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0) sizeText.truncate(semicolon);
        bool ok = false;
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok) throw std::runtime_error("bad chunk size");
        at = lineEnd + 2;
        if (size == 0) {
            // Trailer fields until an empty line.
            while (true) {
                const qsizetype end = buffer.indexOf("\r\n", at);
                if (end < 0) return std::nullopt;
                const bool blank = end == at;
                at = end + 2;
                if (blank) return std::make_pair(body, at);
            }
        }
        if (buffer.size() < at + size + 2) return std::nullopt;
        body += buffer.mid(at, size);
        at += size + 2;
    }
}

} // namespace

// One client connection, living on the server thread.
class HttpConnection : public QObject {
public:
    HttpConnection(QTcpSocket* socket, int serial, LoopbackHttpServer::State& state)
        : m_socket(socket)
        , m_serial(serial)
        , m_state(state) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { onDisconnected(); });
        if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
            connect(tls, &QSslSocket::encrypted, this, [this] {
                std::lock_guard lock(m_state.mutex);
                ++m_state.encrypted;
                m_state.changed.notify_all();
            });
            connect(tls, &QSslSocket::sslErrors, this, [tls](const QList<QSslError>&) { tls->abort(); });
        }
    }

    ~HttpConnection() override { releaseStream(); }

    void closeNow() {
        m_closingByServer = true;
        m_socket->abort();
    }

private:
    void onReadyRead() {
        m_buffer += m_socket->readAll();
        try {
            while (parseOne()) {
            }
        } catch (const std::exception&) {
            closeNow();
        }
    }

    bool parseOne() {
        if (!m_head) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) return false;
            m_head = parseHead(m_buffer.left(end));
            m_buffer.remove(0, end + 4);
            if (m_head->header("Expect").value_or("").toLower() == "100-continue")
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        HttpRequest& request = *m_head;
        if (request.chunked) {
            const auto decoded = decodeChunked(m_buffer);
            if (!decoded) return false;
            request.body = decoded->first;
            m_buffer.remove(0, decoded->second);
        } else {
            const qsizetype length = request.header("Content-Length").value_or("0").trimmed().toLongLong();
            if (m_buffer.size() < length) return false;
            request.body = m_buffer.left(length);
            m_buffer.remove(0, length);
        }
        received(std::move(request));
        m_head.reset();
        return true;
    }

    HttpRequest parseHead(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        HttpRequest request;
        const QList<QByteArray> parts = lines.value(0).trimmed().split(' ');
        if (parts.size() != 3) throw std::runtime_error("bad request line");
        request.method = parts[0];
        request.target = parts[1];
        request.version = parts[2];
        request.connection = m_serial;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) throw std::runtime_error("bad header line");
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        request.chunked = request.header("Transfer-Encoding").value_or("").toLower().contains("chunked");
        return request;
    }

    void received(HttpRequest request) {
        {
            std::lock_guard lock(m_state.mutex);
            m_state.requests.append(request);
            m_state.changed.notify_all();
        }
        m_waiting.append(std::move(request));
        if (!m_busy) answerNext();
    }

    HttpResponse responseFor(const HttpRequest& request) {
        LoopbackHttpServer::Handler handler;
        {
            std::lock_guard lock(m_state.mutex);
            if (!m_state.queue.empty()) {
                HttpResponse response = std::move(m_state.queue.front());
                m_state.queue.pop_front();
                return response;
            }
            handler = m_state.handler;
        }
        if (handler) return handler(request);
        return HttpResponse::text("no scripted response for " + request.method + ' ' + request.target, 404);
    }

    void answerNext() {
        if (m_waiting.isEmpty() || m_silent) return;
        const HttpRequest request = m_waiting.takeFirst();
        m_response = responseFor(request);
        if (m_response.neverAnswer) {
            m_silent = true;
            return;
        }
        m_busy = true;
        const QByteArray connection = request.header("Connection").value_or("").toLower();
        m_closeAfter = m_response.close || connection == "close" ||
                       (request.version == "HTTP/1.0" && connection != "keep-alive");
        m_next = 0;
        later(m_response.delay, [this] { sendHead(); });
    }

    void later(std::chrono::milliseconds delay, std::function<void()> step) {
        if (delay.count() <= 0)
            step();
        else
            QTimer::singleShot(delay, this, std::move(step));
    }

    void sendHead() {
        const bool unframed = !m_response.chunked && m_response.stream;
        if (unframed) m_closeAfter = true;
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(m_response.status) + ' ' +
            (m_response.reason.isEmpty() ? reasonPhrase(m_response.status) : m_response.reason) + "\r\n";
        for (const auto& [name, value] : m_response.headers)
            head += name + ": " + value + "\r\n";
        if (m_response.chunked && !hasHeader(m_response.headers, "Transfer-Encoding"))
            head += "Transfer-Encoding: chunked\r\n";
        if (!m_response.chunked && !unframed && m_response.contentLength &&
            !hasHeader(m_response.headers, "Content-Length"))
            head += "Content-Length: " + QByteArray::number(m_response.wholeBody().size()) + "\r\n";
        if (m_closeAfter && !hasHeader(m_response.headers, "Connection")) head += "Connection: close\r\n";
        m_socket->write(head + "\r\n");
        sendBody();
    }

    void sendBody() {
        if (m_next >= m_response.body.size()) return bodySent();
        const HttpResponse::Chunk& chunk = m_response.body[m_next];
        later(chunk.delay, [this] {
            const QByteArray data = m_response.body[m_next++].data;
            if (!data.isEmpty()) m_socket->write(frame(data, m_response.chunked));
            sendBody();
        });
    }

    void bodySent() {
        if (m_response.dropAfterBody) {
            m_socket->flush();
            return closeNow();
        }
        if (m_response.stream) return attachStream();
        finishResponse();
    }

    void attachStream() {
        m_stream = m_response.stream;
        // Valid while attached: the stream is detached before this connection goes.
        m_stream->attach([this](HttpStream::Op op, QByteArray data) {
            QMetaObject::invokeMethod(
                this, [this, op, data] { streamOp(op, data); }, Qt::QueuedConnection);
        });
    }

    void releaseStream() {
        if (m_stream) m_stream->detach();
        m_stream.reset();
    }

    void streamOp(HttpStream::Op op, const QByteArray& data) {
        if (!m_stream) return;
        switch (op) {
        case HttpStream::Op::write:
            if (!data.isEmpty()) m_socket->write(frame(data, m_response.chunked));
            break;
        case HttpStream::Op::finish:
            releaseStream();
            finishResponse();
            break;
        case HttpStream::Op::abort:
            releaseStream();
            closeNow();
            break;
        }
    }

    void finishResponse() {
        if (m_response.chunked) m_socket->write("0\r\n\r\n");
        m_busy = false;
        if (m_closeAfter) {
            m_closingByServer = true;
            m_socket->disconnectFromHost();
            return;
        }
        answerNext();
    }

    void onDisconnected() {
        {
            std::lock_guard lock(m_state.mutex);
            --m_state.open;
            if (!m_closingByServer) ++m_state.closedByClient;
            m_state.changed.notify_all();
        }
        if (m_stream && !m_closingByServer) m_stream->markClosedByClient();
        releaseStream();
        deleteLater();
    }

    QTcpSocket* m_socket;
    int m_serial;
    LoopbackHttpServer::State& m_state;
    QByteArray m_buffer;
    std::optional<HttpRequest> m_head;
    QList<HttpRequest> m_waiting;
    HttpResponse m_response;
    std::shared_ptr<HttpStream> m_stream;
    qsizetype m_next = 0;
    bool m_busy = false;
    bool m_silent = false;
    bool m_closeAfter = false;
    bool m_closingByServer = false;
};

class HttpServerWorker : public QTcpServer {
public:
    HttpServerWorker(LoopbackHttpServer::State& state, const SelfSignedCertificate* identity)
        : m_state(state)
        , m_identity(identity) {}

    ~HttpServerWorker() override {
        close();
        for (const QPointer<HttpConnection>& connection : std::as_const(m_connections)) {
            if (connection) {
                connection->closeNow();
                delete connection.data();
            }
        }
    }

protected:
    void incomingConnection(qintptr descriptor) override {
        QTcpSocket* socket = m_identity ? new QSslSocket : new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        int serial = 0;
        {
            std::lock_guard lock(m_state.mutex);
            serial = ++m_state.accepted;
            ++m_state.open;
            m_state.changed.notify_all();
        }
        auto* connection = new HttpConnection(socket, serial, m_state);
        connection->setParent(this);
        m_connections.append(connection);
        if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
            tls->setLocalCertificate(m_identity->certificate);
            tls->setPrivateKey(m_identity->privateKey);
            tls->setProtocol(QSsl::TlsV1_2OrLater);
            tls->startServerEncryption();
        }
    }

private:
    LoopbackHttpServer::State& m_state;
    const SelfSignedCertificate* m_identity;
    QList<QPointer<HttpConnection>> m_connections;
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
            m_worker = new HttpServerWorker(m_state, scheme == Scheme::https ? &m_identity : nullptr);
            if (!m_worker->listen(QHostAddress::LocalHost, 0)) failure = m_worker->errorString();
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
