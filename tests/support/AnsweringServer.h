#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QUrl>
#include <functional>

namespace sorvel::test {

// A TCP server on an address of the test's choice (any address, not loopback alone), in the
// network namespace of the thread that makes it and run by that thread's event loop: each
// connection gets the bytes its request's head asks for, then is closed. It counts connections,
// so a test can tell that nothing reached it.
class AnsweringServer : public QTcpServer {
public:
    // The request's head (request line and headers) to the whole answer.
    using Answer = std::function<QByteArray(const QByteArray& head)>;

    AnsweringServer(const QHostAddress& address, Answer answer);

    [[nodiscard]] int connections() const { return m_connections; }
    // "http://<host>:<port><path>", IPv6 hosts in brackets.
    [[nodiscard]] QUrl url(const QString& host, const QString& path) const;

    static QByteArray ok(const QByteArray& body, const QByteArray& type = "text/plain");
    static QByteArray redirect(const QUrl& to);
    // The path of the head's request line.
    static QByteArray path(const QByteArray& head);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Answer m_answer;
    int m_connections = 0;
};

} // namespace sorvel::test
