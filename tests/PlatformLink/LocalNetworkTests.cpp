// Which addresses the phone link counts as local networks (where it listens and whom it hears)
// and which a link from the phone may not lead to, at the edges of each range.

#include "Platform/Link/LocalNetwork.h"

#include <gtest/gtest.h>

namespace sorvel::platform {
namespace {

TEST(LocalNetwork, WhatIsLocalAndWhatIsInternal) {
    struct Case {
        const char* address;
        bool local;
        bool internal;
    };
    const Case cases[] = {
        {"127.0.0.1", true, true},
        {"127.255.255.254", true, true},
        {"10.0.0.1", true, true},
        {"172.15.255.255", false, false},
        {"172.16.0.1", true, true},
        {"172.31.255.255", true, true},
        {"172.32.0.1", false, false},
        {"192.168.0.1", true, true},
        {"192.169.0.1", false, false},
        {"169.254.1.1", true, true},
        {"100.63.255.255", false, false},
        {"100.64.0.1", false, true},
        {"100.127.255.255", false, true},
        {"100.128.0.1", false, false},
        {"0.0.0.0", false, true},
        {"224.0.0.251", false, true},
        {"239.255.255.250", false, true},
        {"255.255.255.255", false, true},
        {"203.0.113.5", false, false},
        {"8.8.8.8", false, false},
        {"::1", true, true},
        {"::", false, true},
        {"fe80::1", true, true},
        {"febf::1", true, true},
        {"fec0::1", false, true},
        {"fc00::1", true, true},
        {"fdff::1", true, true},
        {"fe00::1", false, false},
        {"ff02::fb", false, true},
        {"2001:db8::1", false, false},
        {"::ffff:127.0.0.1", true, true},
        {"::ffff:192.168.1.2", true, true},
        {"::ffff:203.0.113.5", false, false},
        {"64:ff9b::a00:1", false, true},
        {"64:ff9b::cb00:7105", false, false},
    };
    for (const Case& c : cases) {
        const QHostAddress address(QString::fromLatin1(c.address));
        // A mistyped row would parse to a null address, which counts as internal and could pass
        // unnoticed.
        ASSERT_FALSE(address.isNull()) << c.address;
        EXPECT_EQ(isLocalNetwork(address), c.local) << c.address;
        EXPECT_EQ(isInternal(address), c.internal) << c.address;
    }
    EXPECT_FALSE(isLocalNetwork(QHostAddress()));
    // An address that is not set gets the strict answer both times: not heard as local, and not
    // allowed as a destination.
    EXPECT_TRUE(isInternal(QHostAddress()));
}

TEST(LocalNetwork, TheComputersAddressesAreLocalWithLoopbackFirst) {
    const QList<QHostAddress> addresses = localNetworkAddresses();
    ASSERT_FALSE(addresses.isEmpty());
    // Whatever networks the machine has, loopback is present and comes first; the rest are checked
    // by their kind alone.
    EXPECT_EQ(addresses.front(), QHostAddress(QHostAddress::LocalHost));
    for (const QHostAddress& address : addresses)
        EXPECT_TRUE(isLocalNetwork(address)) << address.toString().toStdString();
}

} // namespace
} // namespace sorvel::platform
