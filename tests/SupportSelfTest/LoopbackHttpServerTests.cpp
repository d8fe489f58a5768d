#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using sorvel::test::HttpResponse;
using sorvel::test::HttpStream;
using sorvel::test::LoopbackHttpServer;

// Speaks raw bytes to the server with blocking calls and returns everything read until the
// server closes the connection.
QByteArray rawExchange(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) return "not connected";
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

class LoopbackHttpServerTest : public ::testing::Test {
protected:
    LoopbackHttpServerTest() { m_network.setProxy(QNetworkProxy::NoProxy); }

    QNetworkReply* get(const QUrl& url) {
        QNetworkRequest request(url);
        request.setTransferTimeout(5000);
        return m_network.get(request);
    }

    static bool finish(QNetworkReply* reply) {
        return sorvel::test::waitUntil([reply] { return reply->isFinished(); });
    }

    QNetworkAccessManager m_network;
};

TEST_F(LoopbackHttpServerTest, RecordsRawTargetOrderedHeadersAndChunkedBodyFromABlockingClient) {
    LoopbackHttpServer server;
    server.enqueue(HttpResponse::text("done").closing());
    QByteArray answer;
    std::thread client([&] {
        answer = rawExchange(server.port(), "POST /v4/api/items?a=1&b=%2F%20x HTTP/1.1\r\n"
                                            "Host: 127.0.0.1\r\n"
                                            "X-Twice: one\r\n"
                                            "x-twice: two\r\n"
                                            "Transfer-Encoding: chunked\r\n\r\n"
                                            "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\nTrailer: t\r\n\r\n");
    });
    client.join();

    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.constData();
    EXPECT_TRUE(answer.endsWith("\r\n\r\ndone"));
    ASSERT_EQ(server.requestCount(), 1);
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v4/api/items?a=1&b=%2F%20x");
    EXPECT_EQ(request.path(), "/v4/api/items");
    EXPECT_EQ(request.query(), "a=1&b=%2F%20x");
    EXPECT_EQ(request.body, "hello world");
    EXPECT_TRUE(request.chunked);
    const sorvel::test::HttpHeaders expected{
        {"Host", "127.0.0.1"}, {"X-Twice", "one"}, {"x-twice", "two"}, {"Transfer-Encoding", "chunked"}};
    EXPECT_EQ(request.headers, expected);
    EXPECT_EQ(request.headerValues("X-TWICE"), (QList<QByteArray>{"one", "two"}));
}

TEST_F(LoopbackHttpServerTest, AnswersFromTheQueueThenTheHandlerThenNotFound) {
    LoopbackHttpServer server;
    server.enqueue(HttpResponse::json(R"({"first":true})", 201).withHeader("X-Order", "1"));
    QNetworkReply* first = get(server.url("/one"));
    ASSERT_TRUE(finish(first));
    EXPECT_EQ(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    EXPECT_EQ(first->rawHeader("X-Order"), "1");
    EXPECT_EQ(first->readAll(), R"({"first":true})");

    QNetworkReply* missing = get(server.url("/two"));
    ASSERT_TRUE(finish(missing));
    EXPECT_EQ(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    server.setHandler([](const sorvel::test::HttpRequest& request) {
        return HttpResponse::text("echo " + request.target, 418).withHeader("X-H", "h");
    });
    QNetworkReply* handled = get(server.url("/three?q=1"));
    ASSERT_TRUE(finish(handled));
    EXPECT_EQ(handled->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 418);
    EXPECT_EQ(handled->readAll(), "echo /three?q=1");
    // One keep-alive connection carried all three.
    EXPECT_EQ(server.acceptedConnections(), 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].connection, requests[2].connection);
    for (QNetworkReply* reply : {first, missing, handled})
        reply->deleteLater();
}

TEST_F(LoopbackHttpServerTest, DelayedChunksReachTheClientOneByOne) {
    for (const bool chunked : {false, true}) {
        LoopbackHttpServer server;
        HttpResponse response;
        response.chunked = chunked;
        response.withChunk("data: 1\n\n").withChunk("data: 2\n\n", 150ms).withChunk("data: 3\n\n", 150ms);
        server.enqueue(response);
        QNetworkReply* reply = get(server.url("/events"));
        QList<QByteArray> pieces;
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { pieces.append(reply->readAll()); });
        ASSERT_TRUE(finish(reply));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        EXPECT_EQ(pieces.join(), "data: 1\n\ndata: 2\n\ndata: 3\n\n");
        EXPECT_GE(pieces.size(), 3) << "chunked=" << chunked;
        EXPECT_EQ(reply->hasRawHeader("Content-Length"), !chunked);
        reply->deleteLater();
    }
}

TEST_F(LoopbackHttpServerTest, NeverAnsweringConnectionRunsIntoTheClientsTimeOut) {
    LoopbackHttpServer server;
    server.enqueue(HttpResponse::silent());
    QNetworkRequest request(server.url("/stall"));
    request.setTransferTimeout(300);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    QNetworkReply* reply = m_network.post(request, QByteArray("payload"));
    ASSERT_TRUE(finish(reply));
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().body, "payload");
    reply->deleteLater();
}

TEST_F(LoopbackHttpServerTest, StreamStaysOpenUntilTheClientDropsIt) {
    LoopbackHttpServer server;
    auto stream = std::make_shared<HttpStream>();
    server.enqueue(HttpResponse::eventStream(stream));
    stream->write("event: hello\ndata: {}\n\n");
    QNetworkReply* reply = get(server.url("/stream"));
    QByteArray seen;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { seen += reply->readAll(); });
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return seen.contains("data: {}\n\n"); }));
    stream->write("data: 2\n\n");
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return seen.contains("data: 2\n\n"); }));
    EXPECT_EQ(server.openConnections(), 1);

    reply->abort();
    EXPECT_TRUE(stream->waitUntilClosedByClient());
    EXPECT_TRUE(server.waitForClosedByClient(1));
    EXPECT_TRUE(server.waitForOpenConnections(0));
    reply->deleteLater();
}

TEST_F(LoopbackHttpServerTest, DroppedTransferEndsWithoutTheLastChunk) {
    LoopbackHttpServer server;
    HttpResponse broken;
    broken.chunked = true;
    broken.dropAfterBody = true;
    broken.withChunk("half");
    server.enqueue(broken);
    QByteArray answer;
    std::thread client(
        [&] { answer = rawExchange(server.port(), "GET /broken HTTP/1.1\r\nHost: x\r\n\r\n"); });
    client.join();
    EXPECT_TRUE(answer.endsWith("\r\n\r\n4\r\nhalf\r\n")) << answer.constData();
    EXPECT_EQ(server.connectionsClosedByClient(), 0);
}

// Requests pipelined behind one that closes the connection are never read: no answer, and no
// record of a request the server did not serve.
TEST_F(LoopbackHttpServerTest, PipelinedRequestsAfterTheOneThatClosesAreNotRead) {
    const struct {
        const char* first;
        int served;
    } cases[] = {
        {"GET /one HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 1},
        {"GET /one HTTP/1.1\r\nHost: x\r\nConnection: Close\r\n\r\n", 1},
        {"GET /one HTTP/1.0\r\nHost: x\r\n\r\n", 1},
        {"POST /one HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 3\r\n\r\nabc", 1},
        {"POST /one HTTP/1.1\r\nHost: x\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n"
         "3\r\nabc\r\n0\r\n\r\n", 1},
        // Kept alive, the next request is read and answered, and it closes the connection itself.
        {"GET /one HTTP/1.0\r\nHost: x\r\nConnection: keep-alive\r\n\r\n", 2},
        {"GET /one HTTP/1.1\r\nHost: x\r\n\r\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        LoopbackHttpServer server;
        server.setHandler([](const auto& request) { return HttpResponse::text(request.path()); });
        QByteArray answer;
        std::thread client([&] {
            answer = rawExchange(server.port(), QByteArray(c.first) +
                                                    "GET /two HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
                                                    "GET /three HTTP/1.1\r\nHost: x\r\n\r\n");
        });
        client.join();
        EXPECT_EQ(answer.count("HTTP/1.1 200 OK"), c.served) << answer.constData();
        EXPECT_EQ(answer.contains("/two"), c.served == 2) << answer.constData();
        EXPECT_FALSE(answer.contains("/three")) << answer.constData();
        QStringList paths;
        for (const auto& request : server.requests())
            paths << QString::fromUtf8(request.path());
        const QStringList expected = c.served == 1 ? QStringList{"/one"} : QStringList{"/one", "/two"};
        EXPECT_EQ(paths, expected);
    }
}

TEST_F(LoopbackHttpServerTest, HttpsWithTheGeneratedCertificateWhenTrustedOnly) {
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::https);
    server.setHandler([](const auto&) { return HttpResponse::text("secret"); });
    EXPECT_EQ(server.baseUrl().scheme(), "https");
    EXPECT_FALSE(server.certificate().isNull());

    QNetworkRequest trusted(server.url("/tls"));
    trusted.setSslConfiguration(server.trustingConfiguration());
    QNetworkReply* good = m_network.get(trusted);
    ASSERT_TRUE(finish(good));
    EXPECT_EQ(good->error(), QNetworkReply::NoError) << good->errorString().toStdString();
    EXPECT_EQ(good->readAll(), "secret");
    EXPECT_EQ(server.encryptedConnections(), 1);

    QNetworkAccessManager other;
    other.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply* refused = other.get(QNetworkRequest(server.url("/tls")));
    ASSERT_TRUE(finish(refused));
    EXPECT_EQ(refused->error(), QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(server.requestCount(), 1);
    good->deleteLater();
    refused->deleteLater();
}

} // namespace
