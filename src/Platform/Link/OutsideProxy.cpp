#include "Platform/Link/OutsideProxy.h"

#include "Platform/Link/LocalNetwork.h"

#include <QHostInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <mutex>

namespace sorvel::platform {

struct OutsideProxy::Record {
    mutable std::mutex mutex;
    QStringList refused;
    Judge judge;

    void refuse(const QString& destination) {
        const std::lock_guard lock(mutex);
        if (!refused.contains(destination)) refused.append(destination);
    }
};

namespace {

constexpr qsizetype headLimit = 64 * 1024;
constexpr qint64 chunk = 64 * 1024;
// What one side may have waiting to be written before the other is read no further.
constexpr qint64 highWater = 1024 * 1024;
constexpr int headTime = 30'000;
constexpr int connectTime = 20'000;

QByteArray answer(const char* status) {
    return QByteArray("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

QString destination(const QHostAddress& address, quint16 port) {
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    return host + u':' + QString::number(port);
}

// Hop-by-hop headers of the client's hop to the proxy, which the destination must not see.
bool hopHeader(const QByteArray& line) {
    const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
    return name == "proxy-connection" || name == "proxy-authorization" || name == "connection" ||
           name == "keep-alive";
}

// One client connection: its request's head, then the destination it names, then bytes both
// ways until either side ends.
class Tunnel : public QObject {
public:
    Tunnel(QTcpSocket* client, std::shared_ptr<OutsideProxy::Record> record, QObject* parent)
        : QObject(parent)
        , m_record(std::move(record))
        , m_client(client) {
        client->setParent(this);
        client->setReadBufferSize(highWater);
        connect(client, &QTcpSocket::readyRead, this, &Tunnel::clientSpoke);
        connect(client, &QTcpSocket::bytesWritten, this, [this] { pump(m_upstream, m_client); });
        connect(client, &QTcpSocket::disconnected, this, [this] {
            if (m_failing || !m_upstream)
                finish();
            else
                ended(m_client, m_upstream);
        });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { fail("408 Request Timeout"); });
        m_timer.start(headTime);
    }

private:
    void clientSpoke() {
        if (m_upstream) {
            pump(m_client, m_upstream);
            return;
        }
        if (m_asked) return;
        m_head += m_client->read(headLimit + 4 - m_head.size());
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > headLimit) fail("431 Request Header Fields Too Large");
            return;
        }
        m_asked = true;
        m_rest = m_head.mid(end + 4);
        m_head.truncate(end);
        take();
    }

    // The request line names the destination: "CONNECT host:port …" or "<method> http://host…".
    void take() {
        QByteArrayList lines = m_head.split('\n');
        for (QByteArray& line : lines)
            if (line.endsWith('\r')) line.chop(1);
        const QByteArrayList request = lines.front().split(' ');
        if (request.size() != 3 || !request[2].startsWith("HTTP/")) return fail("400 Bad Request");
        QString authority;
        if (request[0] == "CONNECT") {
            m_tunnel = true;
            authority = QString::fromLatin1(request[1]);
        } else {
            const QByteArray& target = request[1];
            if (!target.startsWith("http://")) return fail("400 Bad Request");
            qsizetype path = target.indexOf('/', 7);
            const qsizetype query = target.indexOf('?', 7);
            if (path < 0 || (query >= 0 && query < path)) path = query;
            authority = QString::fromLatin1(path < 0 ? target.mid(7) : target.mid(7, path - 7));
            QByteArray origin = path < 0 ? QByteArray("/") : target.mid(path);
            if (origin.startsWith('?')) origin.prepend('/');
            // The destination's own head: the origin form, without the proxy's hop-by-hop headers.
            QByteArray head = request[0] + ' ' + origin + ' ' + request[2] + "\r\n";
            for (qsizetype i = 1; i < lines.size(); ++i)
                if (!hopHeader(lines[i])) head += lines[i] + "\r\n";
            m_rest.prepend(head + "Connection: close\r\n\r\n");
        }
        const QUrl parsed(QStringLiteral("http://") + authority, QUrl::StrictMode);
        if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty() || !parsed.path().isEmpty())
            return fail("400 Bad Request");
        // A tunnel names its port; an http address may leave it to the scheme.
        const int port = m_tunnel ? parsed.port() : parsed.port(80);
        if (port <= 0) return fail("400 Bad Request");
        m_port = quint16(port);
        const QString host = parsed.host();
        if (const QHostAddress literal(host); !literal.isNull()) return judge({literal});
        QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) { judge(info.addresses()); });
    }

    void judge(const QList<QHostAddress>& addresses) {
        if (addresses.isEmpty()) return fail("502 Bad Gateway");
        const auto& may = m_record->judge;
        const OwnNetworks own = may ? OwnNetworks{} : OwnNetworks::now();
        bool refused = false;
        for (const QHostAddress& address : addresses)
            if (may ? !may(address) : !mayFetchFrom(address, own)) {
                m_record->refuse(destination(address, m_port));
                refused = true;
            }
        if (refused) return fail("403 Forbidden");
        m_addresses = addresses;
        next();
    }

    // The addresses in the resolver's order, until one answers.
    void next() {
        if (m_addresses.isEmpty()) return fail("502 Bad Gateway");
        delete m_trying;
        m_trying = new QTcpSocket(this);
        QTcpSocket* trying = m_trying;
        connect(trying, &QTcpSocket::connected, this, [this, trying] { opened(trying); });
        connect(trying, &QTcpSocket::errorOccurred, this, [this, trying] {
            if (trying == m_trying && !m_upstream) QTimer::singleShot(0, this, [this] { next(); });
        });
        disconnect(&m_timer, nullptr, this, nullptr);
        connect(&m_timer, &QTimer::timeout, this, [this] { next(); });
        m_timer.start(connectTime);
        trying->connectToHost(m_addresses.takeFirst(), m_port);
    }

    void opened(QTcpSocket* upstream) {
        m_timer.stop();
        m_upstream = upstream;
        m_trying = nullptr;
        upstream->setReadBufferSize(highWater);
        connect(upstream, &QTcpSocket::readyRead, this, [this] { pump(m_upstream, m_client); });
        connect(upstream, &QTcpSocket::bytesWritten, this, [this] { pump(m_client, m_upstream); });
        connect(upstream, &QTcpSocket::disconnected, this, [this] { ended(m_upstream, m_client); });
        if (m_tunnel) m_client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        upstream->write(m_rest);
        m_rest.clear();
        pump(m_client, m_upstream);
    }

    void pump(QTcpSocket* from, QTcpSocket* to) {
        if (!from || !to) return;
        while (from->bytesAvailable() > 0 && to->bytesToWrite() < highWater)
            to->write(from->read(chunk));
        ended(from, to);
    }

    // A side that ended, once it has handed over what it left, ends the other too.
    void ended(QTcpSocket* from, QTcpSocket* to) {
        if (!from || from->state() != QAbstractSocket::UnconnectedState) return;
        const bool open = to && to->state() == QAbstractSocket::ConnectedState;
        if (open && from->bytesAvailable() > 0) return;
        if (open)
            to->disconnectFromHost();
        else if (!to || to->state() == QAbstractSocket::UnconnectedState)
            finish();
    }

    // The answer goes out before the connection ends.
    void fail(const char* status) {
        if (m_failing || m_done) return;
        m_failing = true;
        m_timer.stop();
        delete m_trying;
        m_client->write(answer(status));
        m_client->disconnectFromHost();
        if (m_client->state() == QAbstractSocket::UnconnectedState) finish();
    }

    void finish() {
        if (m_done) return;
        m_done = true;
        m_timer.stop();
        deleteLater();
    }

    std::shared_ptr<OutsideProxy::Record> m_record;
    QTcpSocket* m_client;
    QPointer<QTcpSocket> m_upstream;
    QPointer<QTcpSocket> m_trying;
    QTimer m_timer;
    QByteArray m_head;
    QByteArray m_rest;
    QList<QHostAddress> m_addresses;
    quint16 m_port = 0;
    bool m_asked = false;
    bool m_tunnel = false;
    bool m_failing = false;
    bool m_done = false;
};

} // namespace

class OutsideProxy::Server : public QTcpServer {
public:
    explicit Server(std::shared_ptr<Record> record)
        : m_record(std::move(record)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* client = new QTcpSocket(this);
        if (!client->setSocketDescriptor(descriptor)) {
            delete client;
            return;
        }
        new Tunnel(client, m_record, this);
    }

private:
    std::shared_ptr<Record> m_record;
};

OutsideProxy::OutsideProxy(Judge judge)
    : m_record(std::make_shared<Record>()) {
    m_record->judge = std::move(judge);
    m_thread.setObjectName(QStringLiteral("outside-proxy"));
    m_server = new Server(m_record);
    m_server->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_server,
        [this] {
            if (m_server->listen(QHostAddress::LocalHost, 0)) m_port = m_server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

OutsideProxy::~OutsideProxy() {
    QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QUrl OutsideProxy::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QStringList OutsideProxy::refused() const {
    const std::lock_guard lock(m_record->mutex);
    return m_record->refused;
}

} // namespace sorvel::platform
