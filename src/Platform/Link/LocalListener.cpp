#include "Platform/Link/LocalListener.h"

#include "Platform/Link/LocalNetwork.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sorvel::platform {

namespace {

// Room for connections whose first bytes are on their way (see TCP_DEFER_ACCEPT below): a full
// queue would make the system answer with SYN cookies, which hand a connection over before its
// bytes come.
constexpr int backlog = 1024;

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

struct Binding {
    int descriptor = -1;
    quint16 port = 0;
    int error = 0;
};

// A TCP socket bound to one address and port, not listening.
Binding bindTo(const QHostAddress& address, quint16 port) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else {
        family = AF_INET6;
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
        if (const QString scope = address.scopeId(); !scope.isEmpty()) {
            bool number = false;
            const uint index = scope.toUInt(&number);
            in6->sin6_scope_id = number ? index : if_nametoindex(scope.toLocal8Bit().constData());
        }
        length = sizeof(sockaddr_in6);
    }
    Binding binding;
    const int descriptor = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        binding.error = errno;
        return binding;
    }
    const int on = 1;
    // As QTcpServer does: a restart may bind again while served connections still hold the port.
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (family == AF_INET6) ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        binding.error = errno;
        ::close(descriptor);
        return binding;
    }
    binding.descriptor = descriptor;
    binding.port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                           : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    return binding;
}

} // namespace

// Hands each accepted descriptor to the listener before Qt makes a socket of it.
class LocalListener::Server final : public QTcpServer {
public:
    explicit Server(LocalListener& owner)
        : m_owner(owner) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_owner.admit(descriptor); }

private:
    LocalListener& m_owner;
};

struct LocalListener::Bound {
    QHostAddress address;
    int descriptor = -1; // bound, not yet handed to the server
    std::unique_ptr<Server> server;

    ~Bound() {
        if (descriptor >= 0) ::close(descriptor);
    }
};

LocalListener::LocalListener(Addresses addresses, QObject* parent)
    : QObject(parent)
    , m_addresses(std::move(addresses)) {}

LocalListener::~LocalListener() {
    close();
}

std::optional<QString> LocalListener::reserve() {
    close();
    m_port = 0;
    // Another program may hold the first address's free port on another address: a new port then.
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool clash = false;
        for (const QHostAddress& address : m_addresses()) {
            const Binding binding = bindTo(address, m_port);
            if (binding.descriptor < 0) {
                m_lastError = binding.error;
                if (binding.error == EADDRINUSE && m_port != 0) {
                    clash = true;
                    break;
                }
                continue;
            }
            if (m_port == 0) m_port = binding.port;
            auto bound = std::make_unique<Bound>();
            bound->address = address;
            bound->descriptor = binding.descriptor;
            m_bound.push_back(std::move(bound));
        }
        if (!clash) break;
        m_bound.clear();
        m_port = 0;
    }
    if (m_bound.empty()) {
        m_port = 0;
        return systemText(m_lastError ? m_lastError : EADDRNOTAVAIL);
    }
    return std::nullopt;
}

bool LocalListener::listenOn(Bound& bound) {
    if (bound.server) return true;
    // A connection is handed over once its first bytes are there (a phone's whole ClientHello),
    // so its handshake shows the key the moment it is taken in; one that says nothing waits in
    // the system, holding no place of the link's, until the handshake's time has passed.
    const int silence = 5;
    ::setsockopt(bound.descriptor, IPPROTO_TCP, TCP_DEFER_ACCEPT, &silence, sizeof silence);
    if (::listen(bound.descriptor, backlog) != 0) {
        m_lastError = errno;
        return false;
    }
    auto server = std::make_unique<Server>(*this);
    if (!server->setSocketDescriptor(bound.descriptor)) {
        m_lastError = EBADF;
        return false;
    }
    bound.descriptor = -1;
    bound.server = std::move(server);
    return true;
}

void LocalListener::sync() {
    const QList<QHostAddress> wanted = m_addresses();
    std::erase_if(m_bound, [&](const auto& bound) { return !wanted.contains(bound->address); });
    for (const QHostAddress& address : wanted) {
        if (std::any_of(m_bound.cbegin(), m_bound.cend(),
                        [&](const auto& b) { return b->address == address; }))
            continue;
        // A new IPv6 address is tentative for a moment and cannot be bound yet: the netlink report
        // of its settling brings it back here.
        const Binding binding = bindTo(address, m_port);
        if (binding.descriptor < 0) {
            m_lastError = binding.error;
            if (binding.error == EADDRINUSE && !m_taken.contains(address)) m_taken.append(address);
            continue;
        }
        auto bound = std::make_unique<Bound>();
        bound->address = address;
        bound->descriptor = binding.descriptor;
        m_bound.push_back(std::move(bound));
    }
    // Out of this pass, which may run inside open() and its caller's handling of it.
    if (!m_taken.isEmpty()) QTimer::singleShot(0, this, &LocalListener::move);
    if (!m_open) return;
    std::erase_if(m_bound, [&](const auto& bound) { return !listenOn(*bound); });
}

void LocalListener::move() {
    if (m_taken.isEmpty()) return;
    // Closed meanwhile: the next open() finds the port taken again and moves then.
    if (!m_open) {
        m_taken.clear();
        return;
    }
    const QList<QHostAddress> taken = std::exchange(m_taken, {});
    const quint16 from = m_port;
    const std::optional<QString> failure = reserve();
    Q_EMIT portTaken(taken, from, failure.value_or(QString()));
}

std::optional<QString> LocalListener::open() {
    if (m_port == 0) return systemText(EADDRNOTAVAIL);
    m_open = true;
    sync();
    watch();
    if (m_bound.empty()) return systemText(m_lastError ? m_lastError : EADDRNOTAVAIL);
    return std::nullopt;
}

void LocalListener::close() {
    m_open = false;
    m_notifier.reset();
    if (m_netlink >= 0) ::close(m_netlink);
    m_netlink = -1;
    m_bound.clear();
}

QList<QHostAddress> LocalListener::listening() const {
    QList<QHostAddress> addresses;
    for (const auto& bound : m_bound)
        if (bound->server) addresses.append(bound->address);
    return addresses;
}

void LocalListener::admit(qintptr descriptor) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    const int fd = int(descriptor);
    QHostAddress peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) == 0)
        peer = QHostAddress(reinterpret_cast<sockaddr*>(&storage));
    if (!isLocalNetwork(peer)) {
        // A reset, not an orderly close: the peer learns nothing but that the port is shut to it.
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
        Q_EMIT refused(peer);
        return;
    }
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(fd);
        return;
    }
    Q_EMIT connected(socket);
}

void LocalListener::watch() {
    if (m_netlink >= 0) return;
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return;
    }
    m_netlink = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &LocalListener::changed);
}

void LocalListener::changed() {
    char buffer[8192];
    // What changed is read again from the interfaces; the messages only say that something did.
    while (::recv(m_netlink, buffer, sizeof buffer, 0) > 0) {
    }
    if (m_syncPosted) return;
    m_syncPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_syncPosted = false;
        if (m_open) sync();
    });
}

} // namespace sorvel::platform
