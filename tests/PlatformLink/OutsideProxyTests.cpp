// The proxy fetches named by outside input connect through: what it relays (CONNECT for https, an
// absolute address for http) and what it refuses before connecting, with a judge of the test's
// and with the live one, which knows this computer.

#include "Platform/Link/OutsideProxy.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace sorvel::platform {
namespace {

using doubles::HttpRequest;
using doubles::HttpResponse;
using test::LoopbackHttpServer;

struct Fetched {
    // Stays unset when the fetch fails, which keeps a refusal apart from an answer with an empty
    // body.
    std::optional<QByteArray> body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Makes a new network manager each time, so no connection is kept from an earlier fetch and each
// case goes through its own proxy.
Fetched fetch(const OutsideProxy& proxy, const QUrl& url, const QSslConfiguration& tls) {
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    QNetworkRequest request(url);
    // Lets the client accept the test server's certificate; for plain http it has no effect.
    request.setSslConfiguration(tls);
    // Declared after the manager and so destroyed before it, which would otherwise delete its
    // child reply first.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    EXPECT_TRUE(test::waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(30)));
    Fetched fetched;
    fetched.error = reply->error();
    if (reply->error() == QNetworkReply::NoError) fetched.body = reply->readAll();
    return fetched;
}

TEST(OutsideProxy, RelaysWhatItsJudgePassesAndRefusesTheRestBeforeConnecting) {
    LoopbackHttpServer http;
    // Eight MiB does not pass through a socket in one piece, so the relay has to carry on over
    // many reads and writes without losing the end.
    const QByteArray large(8 << 20, 'b');
    http.setHandler([&](const HttpRequest& request) {
        return HttpResponse::text(request.target == "/large" ? large : "plain " + request.target);
    });
    LoopbackHttpServer https(LoopbackHttpServer::Scheme::https);
    https.setHandler([](const HttpRequest& request) { return HttpResponse::text("secret " + request.target); });
    const auto at = [](const LoopbackHttpServer& server) { return QStringLiteral("127.0.0.1:%1").arg(server.port()); };
    // A judge answers true for an address the proxy may connect to. This one admits loopback,
    // where the test servers listen; rows with an empty judge get the live one, which refuses it.
    const OutsideProxy::Judge loopback = [](const QHostAddress& address) { return address.isLoopback(); };
    QUrl byName = http.url(QStringLiteral("/n"));
    byName.setHost(QStringLiteral("localhost"));

    struct Case {
        const char* what;
        OutsideProxy::Judge judge;
        QUrl url;
        std::optional<QByteArray> body;
        QString refused;
    };
    const Case cases[] = {
        {"http, passed", loopback, http.url(QStringLiteral("/a?b=1")), "plain /a?b=1", {}},
        {"a large answer, passed whole", loopback, http.url(QStringLiteral("/large")), large, {}},
        {"https, passed", loopback, https.url(QStringLiteral("/s")), "secret /s", {}},
        {"http into this computer", {}, http.url(QStringLiteral("/a")), std::nullopt, at(http)},
        {"https into this computer", {}, https.url(QStringLiteral("/s")), std::nullopt, at(https)},
        {"a name for this computer", {}, byName, std::nullopt, at(http)},
    };
    for (const Case& c : cases) {
        // A new proxy for each row, so its list of refusals starts empty.
        const OutsideProxy proxy(c.judge);
        ASSERT_NE(proxy.port(), 0);
        const Fetched fetched = fetch(proxy, c.url, https.trustingConfiguration());
        // Compared by hand so that a failure prints the size, or -1 for no body, and not eight MiB
        // of text.
        EXPECT_TRUE(fetched.body == c.body) << c.what << ": error " << fetched.error << ", "
                                            << (fetched.body ? fetched.body->size() : -1) << " bytes";
        if (c.refused.isEmpty())
            EXPECT_TRUE(proxy.refused().isEmpty()) << c.what;
        else
            EXPECT_TRUE(proxy.refused().contains(c.refused)) << c.what << ": " << proxy.refused().join(u' ').toStdString();
    }
    // Only what was passed arrived, in the destination's own form and without the proxy's headers.
    ASSERT_EQ(http.requestCount(), 2);
    EXPECT_EQ(https.requestCount(), 1);
    const HttpRequest relayed = http.requests().front();
    EXPECT_EQ(relayed.target, QByteArray("/a?b=1"));
    EXPECT_FALSE(relayed.header("proxy-connection"));
    // The server is told to close after the answer, so a relayed connection carries a single
    // request.
    EXPECT_EQ(relayed.header("connection"), QByteArray("close"));
}

TEST(OutsideProxy, WhatNamesNoDestinationItMayJudgeIsRefused) {
    // This judge passes everything, so a refusal here can only come from the form of the request.
    const OutsideProxy proxy([](const QHostAddress&) { return true; });
    struct Case {
        const char* what;
        QByteArray sent;
        QByteArray status;
    };
    // Each of these lacks something the proxy needs in order to name one destination: a host, an
    // http scheme, a port, a plain address or a version. The last row never ends its header and
    // runs to over 70,000 bytes, so the proxy must give up with 431 instead of storing it without
    // limit.
    const Case cases[] = {
        {"a request for the proxy itself", "GET /a HTTP/1.1\r\nHost: example.com\r\n\r\n", "400"},
        {"an address of another scheme", "GET ftp://example.com/a HTTP/1.1\r\n\r\n", "400"},
        {"a tunnel to no port", "CONNECT example.com: HTTP/1.1\r\n\r\n", "400"},
        {"credentials in the address", "GET http://user@127.0.0.1:1/ HTTP/1.1\r\n\r\n", "400"},
        {"no version", "CONNECT example.com:443\r\n\r\n", "400"},
        {"a head without end", QByteArray("GET http://example.com/ HTTP/1.1\r\nX: ") + QByteArray(70'000, 'x'), "431"},
    };
    for (const Case& c : cases) {
        // A bare socket is used because QNetworkAccessManager would not send requests as malformed
        // as these.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, proxy.port());
        ASSERT_TRUE(socket.waitForConnected(5000)) << c.what;
        socket.write(c.sent);
        QByteArray answer;
        // Waits for the proxy to close the connection, reading along the way; an answer that left
        // the connection open would fail.
        EXPECT_TRUE(test::waitUntil([&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }))
            << c.what;
        // Picks up bytes that arrived together with the close.
        answer += socket.readAll();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + c.status)) << c.what << ": " << answer.left(40).toStdString();
    }
    // Malformed requests are answered but not listed: the list is for destinations the judge
    // turned down.
    EXPECT_TRUE(proxy.refused().isEmpty());
}

} // namespace
} // namespace sorvel::platform
