#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <utility>

namespace sorvel::platform {

// Where the phone link may listen and whom it may hear: loopback, link-local, the private IPv4
// ranges and IPv6 unique-local addresses. An IPv4 address written as IPv6 counts as itself.
[[nodiscard]] bool isLocalNetwork(const QHostAddress& address);

// Addresses a link sent from the phone may not lead to: the local networks above, and CGNAT,
// multicast, broadcast, unspecified and reserved addresses.
[[nodiscard]] bool isInternal(const QHostAddress& address);

// The address an IPv6 one stands for when it carries an IPv4 address (mapped, or through the NAT64
// prefix, which a translator turns into that address); the address itself otherwise.
[[nodiscard]] QHostAddress plainAddress(const QHostAddress& address);

// This computer's own addresses and the prefixes on its links, which it reaches without a router:
// those of its interfaces' addresses and its routes without a gateway (point-to-point links and
// default routes aside), as the system gives them at the moment of asking.
struct OwnNetworks {
    QList<QHostAddress> addresses;
    QList<std::pair<QHostAddress, int>> prefixes;

    static OwnNetworks now();
    [[nodiscard]] bool covers(const QHostAddress& address) const;
};

// Whether a fetch named by outside input (a link from the phone, a video link) may connect to the
// address: it is not internal, not this computer's own and not on one of its links, and the
// kernel's own route to it (asked now, policy rules followed) does not lead into this computer;
// when the kernel cannot be asked, it may not.
[[nodiscard]] bool mayFetchFrom(const QHostAddress& address, const OwnNetworks& own = OwnNetworks::now());

// The computer's own local-network addresses on interfaces that are up, loopback always first.
[[nodiscard]] QList<QHostAddress> localNetworkAddresses();

// Every address the system's resolver gives for a host name or literal; empty when it gives
// none. Blocks while the resolver works.
[[nodiscard]] QList<QHostAddress> resolveHost(const QString& host);

} // namespace sorvel::platform
