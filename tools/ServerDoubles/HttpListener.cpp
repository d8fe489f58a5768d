/*
 * Accepts connections on the loopback address and hands each socket to an HttpConnection, which
 * refers to this object's events; with a certificate given, the socket also starts TLS.
 */
#include "HttpListener.h"

#include "HttpConnection.h"

#include <QSslSocket>

namespace sorvel::doubles {

HttpListener::HttpListener(HttpServerEvents events, HttpLimits limits, std::optional<Tls> tls)
    : m_events(std::move(events))
    , m_limits(limits)
    , m_tls(std::move(tls)) {}

HttpListener::~HttpListener() {
    close();
    // The connections refer to m_events, so they are deleted here while it still exists; as
    // children they would go only in the base destructor, after the members.
    for (const QPointer<HttpConnection>& connection : std::as_const(m_connections)) {
        if (connection) {
            connection->closeNow();
            delete connection.data();
        }
    }
}

bool HttpListener::listenOnLoopback(quint16 port) {
    return listen(QHostAddress::LocalHost, port);
}

void HttpListener::incomingConnection(qintptr descriptor) {
    QTcpSocket* socket = m_tls ? new QSslSocket : new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const int serial = ++m_serial;
    if (m_events.accepted) m_events.accepted(serial);
    auto* connection = new HttpConnection(socket, serial, m_events, m_limits);
    connection->setParent(this);
    m_connections.removeIf([](const QPointer<HttpConnection>& gone) { return gone.isNull(); });
    m_connections.append(connection);
    // Encryption starts after the connection has connected its signals, so it hears encrypted and
    // sslErrors.
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
        tls->setLocalCertificate(m_tls->certificate);
        tls->setPrivateKey(m_tls->privateKey);
        tls->setProtocol(QSsl::TlsV1_2OrLater);
        tls->startServerEncryption();
    }
}

} // namespace sorvel::doubles
