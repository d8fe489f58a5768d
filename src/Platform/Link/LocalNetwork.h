#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

namespace sorvel::platform {

// Where the phone link may listen and whom it may hear: loopback, link-local, the private IPv4
// ranges and IPv6 unique-local addresses. An IPv4 address written as IPv6 counts as itself.
[[nodiscard]] bool isLocalNetwork(const QHostAddress& address);

// Addresses a link sent from the phone may not lead to: the local networks above, and CGNAT,
// multicast, broadcast, unspecified and reserved addresses.
[[nodiscard]] bool isInternal(const QHostAddress& address);

// The computer's own local-network addresses on interfaces that are up, loopback always first.
[[nodiscard]] QList<QHostAddress> localNetworkAddresses();

// Every address the system's resolver gives for a host name or literal; empty when it gives
// none. Blocks while the resolver works.
[[nodiscard]] QList<QHostAddress> resolveHost(const QString& host);

} // namespace sorvel::platform
