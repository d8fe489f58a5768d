#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
class QTcpSocket;

namespace sorvel::platform {

// A TCP listener on the computer's local-network addresses only (loopback, link-local, private
// ranges, IPv6 unique-local), all on one port, never on a public address or the wildcard. It
// hears only peers from local networks: any other peer is reset at accept, before a byte of it
// is read. While open it follows the addresses as interfaces come and go (netlink).
class LocalListener : public QObject {
    Q_OBJECT
public:
    using Addresses = std::function<QList<QHostAddress>()>;
    explicit LocalListener(Addresses addresses, QObject* parent = nullptr);
    ~LocalListener() override;

    // Binds every address on one free port and listens on none: until open(), a connection meets
    // a closed port. The system's text when no address could be bound.
    std::optional<QString> reserve();
    // Listens on the port on every address, binding again what close() let go. The system's text
    // when no address listens.
    std::optional<QString> open();
    // Lets every address go; the port is kept for the next open().
    void close();

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] QList<QHostAddress> listening() const;

Q_SIGNALS:
    // A connection from a local network, nothing of it read yet; the receiver owns the socket.
    void connected(QTcpSocket* socket);
    // A connection from any other address, reset at once.
    void refused(const QHostAddress& peer);
    // Another program holds the port `from` on addresses that came up after it was chosen (bound
    // there with IP_FREEBIND before they existed, it would hear what was meant for this listener).
    // The listener has let every address go and chosen a port free on all of them, listening on
    // none until open(): port() is the new one. The failure is the system's text when no such
    // port was found; port() is then 0.
    void portTaken(const QList<QHostAddress>& addresses, quint16 from, const QString& failure);

private:
    class Server;
    struct Bound;
    void admit(qintptr descriptor);
    void sync();
    void move();
    bool listenOn(Bound& bound);
    void watch();
    void changed();

    Addresses m_addresses;
    std::vector<std::unique_ptr<Bound>> m_bound;
    quint16 m_port = 0;
    bool m_open = false;
    int m_lastError = 0;
    int m_netlink = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_syncPosted = false;
    // Addresses where the port was found taken, waiting for the move to a new one.
    QList<QHostAddress> m_taken;
};

} // namespace sorvel::platform
