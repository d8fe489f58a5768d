#include "Platform/Link/LocalNetwork.h"

#include <QFile>
#include <QNetworkInterface>
#include <arpa/inet.h>
#include <bit>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netdb.h>
#include <optional>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace sorvel::platform {

namespace {

bool within(quint32 address, quint32 base, int bits) {
    return (address >> (32 - bits)) == (base >> (32 - bits));
}

constexpr quint32 ipv4(int a, int b, int c, int d) {
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}

// The IPv4 address an IPv6 one stands for: mapped (::ffff:a.b.c.d) and, where asked, the NAT64
// prefix (64:ff9b::a.b.c.d), which a translator turns into the IPv4 address itself.
std::optional<quint32> asIPv4(const QHostAddress& address, bool nat64) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol) return address.toIPv4Address();
    if (address.protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    const auto zero = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (bytes[i] != 0) return false;
        return true;
    };
    const bool mapped = zero(0, 10) && bytes[10] == 0xff && bytes[11] == 0xff;
    const bool translated =
        nat64 && bytes[0] == 0 && bytes[1] == 0x64 && bytes[2] == 0xff && bytes[3] == 0x9b && zero(4, 12);
    if (!mapped && !translated) return std::nullopt;
    return quint32(bytes[12]) << 24 | quint32(bytes[13]) << 16 | quint32(bytes[14]) << 8 | quint32(bytes[15]);
}

bool localIPv4(quint32 a) {
    return within(a, ipv4(127, 0, 0, 0), 8) || within(a, ipv4(10, 0, 0, 0), 8) ||
           within(a, ipv4(172, 16, 0, 0), 12) || within(a, ipv4(192, 168, 0, 0), 16) ||
           within(a, ipv4(169, 254, 0, 0), 16);
}

bool localIPv6(const Q_IPV6ADDR& b) {
    bool loopback = b[15] == 1;
    for (int i = 0; i < 15 && loopback; ++i)
        loopback = b[i] == 0;
    const bool linkLocal = b[0] == 0xfe && (b[1] & 0xc0) == 0x80;
    const bool uniqueLocal = (b[0] & 0xfe) == 0xfc;
    return loopback || linkLocal || uniqueLocal;
}

// Neighbours on a point-to-point link or loopback are not a network of this computer's own.
bool sharedLink(const QString& interface) {
    const QNetworkInterface found = QNetworkInterface::interfaceFromName(interface);
    if (!found.isValid()) return false;
    const auto flags = found.flags();
    return !flags.testFlag(QNetworkInterface::IsLoopBack) && !flags.testFlag(QNetworkInterface::IsPointToPoint);
}

constexpr uint routeUp = 0x1;
constexpr uint routeGateway = 0x2;

// The routing tables of the calling thread's network namespace, without the header line.
QList<QByteArrayList> routes(const char* table) {
    QFile file(QStringLiteral("/proc/thread-self/net/") + QLatin1String(table));
    QList<QByteArrayList> rows;
    if (!file.open(QIODevice::ReadOnly)) return rows;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (QByteArrayList fields = line.simplified().split(' '); fields.size() >= 10) rows.append(fields);
    return rows;
}

// Routes without a gateway: "Iface Destination Gateway Flags RefCnt Use Metric Mask …", the
// addresses in network order written as a number of this machine.
void onLinkIPv4(QList<std::pair<QHostAddress, int>>& prefixes) {
    for (const QByteArrayList& row : routes("route")) {
        bool ok = false;
        const quint32 destination = row[1].toUInt(&ok, 16);
        if (!ok) continue;
        const uint flags = row[3].toUInt(nullptr, 16);
        const int bits = std::popcount(row[7].toUInt(nullptr, 16));
        if (!(flags & routeUp) || (flags & routeGateway) || bits == 0 || !sharedLink(QString::fromLatin1(row[0])))
            continue;
        prefixes.append({QHostAddress(ntohl(destination)), bits});
    }
}

// "destination length source length next-hop metric refs use flags device", in hex.
void onLinkIPv6(QList<std::pair<QHostAddress, int>>& prefixes) {
    for (const QByteArrayList& row : routes("ipv6_route")) {
        const QByteArray bytes = QByteArray::fromHex(row[0]);
        if (bytes.size() != 16) continue;
        const int bits = int(row[1].toUInt(nullptr, 16));
        const uint flags = row[8].toUInt(nullptr, 16);
        if (!(flags & routeUp) || (flags & routeGateway) || bits == 0 || !sharedLink(QString::fromLatin1(row[9])))
            continue;
        prefixes.append({QHostAddress(reinterpret_cast<const quint8*>(bytes.constData())), bits});
    }
}

QByteArray addressBytes(const QHostAddress& address) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 network = htonl(address.toIPv4Address());
        return QByteArray(reinterpret_cast<const char*>(&network), 4);
    }
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    return QByteArray(reinterpret_cast<const char*>(bytes.c), 16);
}

// The type of the kernel's route to the address (RTM_GETROUTE in the calling thread's network
// namespace: the lookup a connection makes, policy rules and every table included):
// RTN_UNREACHABLE when it answers that there is none, nothing when it cannot be asked.
std::optional<unsigned char> routeType(const QHostAddress& to) {
    const int descriptor = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (descriptor < 0) return std::nullopt;
    const timeval patience{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const QByteArray destination = addressBytes(to);
    struct {
        nlmsghdr header;
        rtmsg message;
        rtattr attribute;
        unsigned char address[16];
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg)) + RTA_LENGTH(destination.size());
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;
    request.message.rtm_family = destination.size() == 4 ? AF_INET : AF_INET6;
    request.message.rtm_dst_len = quint8(destination.size() * 8);
    request.attribute.rta_type = RTA_DST;
    request.attribute.rta_len = RTA_LENGTH(destination.size());
    std::memcpy(request.address, destination.constData(), std::size_t(destination.size()));
    alignas(nlmsghdr) char buffer[8192];
    ssize_t got = -1;
    if (::send(descriptor, &request, request.header.nlmsg_len, 0) >= 0)
        do
            got = ::recv(descriptor, buffer, sizeof buffer, 0);
        while (got < 0 && errno == EINTR);
    ::close(descriptor);
    int left = int(std::max<ssize_t>(got, 0));
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_type == RTM_NEWROUTE) return static_cast<const rtmsg*>(NLMSG_DATA(header))->rtm_type;
        // An error (no route, or a rule that refuses it) leads nowhere.
        if (header->nlmsg_type == NLMSG_ERROR) return RTN_UNREACHABLE;
    }
    return std::nullopt;
}

// Whether the kernel would deliver a connection to the address to this computer itself (a
// `local`, broadcast, anycast or multicast answer), through whichever table a policy rule sends
// it to: the main and local tables are not the only ones a route of this computer's own is in.
// A kernel that cannot be asked is taken to say so: nothing is fetched unjudged.
bool routedHere(const QHostAddress& address) {
    const std::optional<unsigned char> type = routeType(address);
    return !type || *type == RTN_LOCAL || *type == RTN_BROADCAST || *type == RTN_ANYCAST || *type == RTN_MULTICAST;
}

QHostAddress withoutScope(QHostAddress address) {
    address.setScopeId({});
    return address;
}

} // namespace

QHostAddress plainAddress(const QHostAddress& address) {
    if (address.protocol() != QAbstractSocket::IPv6Protocol) return address;
    if (const auto v4 = asIPv4(address, true)) return QHostAddress(*v4);
    return address;
}

OwnNetworks OwnNetworks::now() {
    OwnNetworks own;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const bool shared = sharedLink(interface.name());
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            own.addresses.append(withoutScope(plainAddress(entry.ip())));
            if (shared && entry.prefixLength() > 0) own.prefixes.append({entry.ip(), entry.prefixLength()});
        }
    }
    onLinkIPv4(own.prefixes);
    onLinkIPv6(own.prefixes);
    return own;
}

bool OwnNetworks::covers(const QHostAddress& address) const {
    const QHostAddress plain = withoutScope(plainAddress(address));
    if (addresses.contains(plain)) return true;
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&](const auto& prefix) { return plain.isInSubnet(prefix.first, prefix.second); });
}

bool mayFetchFrom(const QHostAddress& address, const OwnNetworks& own) {
    if (isInternal(address) || own.covers(address)) return false;
    // Asked as a connection goes: a mapped address over IPv4.
    const auto v4 = asIPv4(address, false);
    return !routedHere(v4 ? QHostAddress(*v4) : withoutScope(address));
}

bool isLocalNetwork(const QHostAddress& address) {
    if (const auto v4 = asIPv4(address, false)) return localIPv4(*v4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;
    return localIPv6(address.toIPv6Address());
}

bool isInternal(const QHostAddress& address) {
    if (const auto v4 = asIPv4(address, true))
        return localIPv4(*v4) || within(*v4, 0, 8) || within(*v4, ipv4(100, 64, 0, 0), 10) ||
               within(*v4, ipv4(224, 0, 0, 0), 4) || within(*v4, ipv4(240, 0, 0, 0), 4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol) return true;
    const Q_IPV6ADDR b = address.toIPv6Address();
    bool unspecified = true;
    for (int i = 0; i < 16 && unspecified; ++i)
        unspecified = b[i] == 0;
    const bool multicast = b[0] == 0xff;
    const bool siteLocal = b[0] == 0xfe && (b[1] & 0xc0) == 0xc0;
    return unspecified || multicast || siteLocal || localIPv6(b);
}

QList<QHostAddress> localNetworkAddresses() {
    QList<QHostAddress> addresses{QHostAddress(QHostAddress::LocalHost)};
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp)) continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (isLocalNetwork(ip) && !addresses.contains(ip)) addresses.append(ip);
        }
    }
    return addresses;
}

QList<QHostAddress> resolveHost(const QString& host) {
    QList<QHostAddress> addresses;
    if (host.isEmpty()) return addresses;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0) return addresses;
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        const QHostAddress address(entry->ai_addr);
        if (!address.isNull() && !addresses.contains(address)) addresses.append(address);
    }
    freeaddrinfo(found);
    return addresses;
}

} // namespace sorvel::platform
