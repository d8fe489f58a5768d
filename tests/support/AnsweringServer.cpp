#include "AnsweringServer.h"

#include <QTcpSocket>
#include <stdexcept>

namespace sorvel::test {

AnsweringServer::AnsweringServer(const QHostAddress& address, Answer answer)
    : m_answer(std::move(answer)) {
    if (!listen(address, 0))
        throw std::runtime_error("cannot listen on " + address.toString().toStdString() + ": " +
                                 errorString().toStdString());
}

QUrl AnsweringServer::url(const QString& host, const QString& path) const {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(serverPort());
    url.setPath(path);
    return url;
}

QByteArray AnsweringServer::ok(const QByteArray& body, const QByteArray& type) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray AnsweringServer::redirect(const QUrl& to) {
    return "HTTP/1.1 302 Found\r\nLocation: " + to.toEncoded() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

QByteArray AnsweringServer::path(const QByteArray& head) {
    const QByteArrayList request = head.left(head.indexOf('\r')).split(' ');
    return request.size() == 3 ? request[1] : QByteArray();
}

void AnsweringServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++m_connections;
    auto head = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
        *head += socket->readAll();
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0) return;
        socket->write(m_answer(head->left(end)));
        socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace sorvel::test
