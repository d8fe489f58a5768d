// What counts as a ClientHello begun, the first bytes a phone's handshake keeps its place with: the
// phone's own hello, cut anywhere past its headers, against a stall's bytes, a trickle, another
// protocol and hellos whose fields disagree.

#include "PhoneClient.h"
#include "Platform/Link/ClientHello.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace sorvel::platform {
namespace {

TEST(ClientHello, AHelloIsBegunOnceItsHeadersAreWholeAndItsFieldsAgree) {
    const QByteArray hello = phone::PhoneConnection::hello({QStringLiteral("234567"), {}, {}, {}});
    ASSERT_GT(hello.size(), 100);
    ASSERT_EQ(hello[0], char(22));
    const auto changed = [&](qsizetype at, char value) {
        QByteArray bytes = hello;
        bytes[at] = value;
        return bytes;
    };
    // The session id's length, after the headers (9), the version (2) and the random (32).
    constexpr qsizetype session = 43;
    const qsizetype suites = session + 1 + quint8(hello[session]);
    struct Case {
        const char* what;
        QByteArray bytes;
        bool begun;
    };
    const Case cases[] = {
        {"the whole hello", hello, true},
        {"its first half", hello.left(hello.size() / 2), true},
        {"its headers alone", hello.left(9), true},
        {"up to the session id", hello.left(session + 1), true},
        {"a header short", hello.left(8), false},
        {"a stall's record start", QByteArray::fromHex("160301"), false},
        {"a trickle of zeros", QByteArray::fromHex("16030100000000000000"), false},
        {"an HTTP request", QByteArray("GET / HTTP/1.1\r\nHost: computer\r\n\r\n"), false},
        {"application data instead of a handshake", changed(0, 23), false},
        {"record version 3.4", changed(2, 4), false},
        {"an empty record", changed(3, 0).replace(4, 1, QByteArray(1, 0)), false},
        {"a record over 16 KB", changed(3, char(0x40)).replace(4, 1, QByteArray(1, 1)), false},
        {"a ServerHello", changed(5, 2), false},
        {"hello version 2.0", changed(9, 2), false},
        {"a session id of 33 bytes", changed(session, 33), false},
        {"an odd length of suites", changed(suites + 1, char(quint8(hello[suites + 1]) | 1)), false},
        {"no suites", changed(suites, 0).replace(suites + 1, 1, QByteArray(1, 0)), false},
        {"a hello longer than the extensions say", changed(8, char(quint8(hello[8]) + 1)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(beginsClientHello(c.bytes), c.begun) << c.what;
}

} // namespace
} // namespace sorvel::platform
