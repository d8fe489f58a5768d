// One import's progress stream against a loopback server that writes chunked event blocks with
// pauses: how it ends, what it passes over, a refresh, and a consumer that walks away.
#include "KnowledgeTestSupport.h"
#include "SorvelAPI/APIClientImportBackend.h"

namespace sorvel::api {
namespace {

using namespace std::chrono_literals;
using sorvel::test::HttpResponse;
using sorvel::test::HttpStream;
using test::await;

// Builds one event block as the server sends it: an optional "event:" line, a data line, and the
// blank line that ends the block. A null name leaves the "event:" line out, which gives an unnamed
// event.
QByteArray progressBlock(const char* stage, const char* name = "progress") {
    QByteArray block;
    if (name) block += QByteArray("event: ") + name + "\n";
    // The raw strings break around the stage value, so the quotes on either side of it belong to
    // the JSON. The stage goes in unescaped and must be a plain word.
    return block + R"(data: {"import_id":"i1","stage":")" + stage +
           R"(","progress":0.5,"message":"m","emitted_at":"2026-12-19T10:00:00Z"})" + "\n\n";
}

// What a reader saw: the server's own stage words in order, and the error that ended the reading,
// if one did.
struct Followed {
    QStringList stages;
    std::optional<APIError> error;
};

// Reads until next() gives an empty optional, the clean end, or throws an APIError. The stages are
// appended as they come, so those read before an error are kept and can be checked with it.
Followed follow(ImportProgressStream& stream) {
    Followed out;
    try {
        while (auto event = await(stream.next()))
            out.stages.append(event->backendStage);
    } catch (const APIError& error) {
        out.error = error;
    }
    return out;
}

const QString notEnded = QStringLiteral("Import progress stream ended before a terminal event.");

class ImportProgressTest : public test::KnowledgeServerTest {
protected:
    // Made afresh at each call from the fixture's shared tokens and refresher. In
    // backend().subscribeImportProgress(...) the backend is a temporary, so the stream has to work
    // after it is gone.
    [[nodiscard]] APIClientImportBackend backend() const {
        return APIClientImportBackend(client(), sseClient());
    }
};

TEST_F(ImportProgressTest, TheStreamEndsByWhatCameLast) {
    // The last event read before the close decides the ending: "done" or "error" ends cleanly,
    // while "done" followed by "parsing" is a transport error. The cut at byte 20 falls inside a
    // line: "event: progress" and its line break take 16 bytes, so the first piece ends just after
    // "data". Comment blocks and other event names give no event, but a retry-only block counts as
    // an unnamed event with empty data and fails. chopped(2) takes off both final line breaks, and
    // the event is still delivered at the close.
    const struct {
        const char* name;
        QList<QByteArray> chunks;
        QStringList stages;
        std::optional<APIError> error;
    } cases[] = {
        {"three events and close",
         {progressBlock("queued"), progressBlock("parsing").left(20), progressBlock("parsing").mid(20),
          progressBlock("done")},
         {"queued", "parsing", "done"},
         std::nullopt},
        {"a terminal error then close", {progressBlock("error")}, {"error"}, std::nullopt},
        {"a later stage undoes a terminal one",
         {progressBlock("done"), progressBlock("parsing")},
         {"done", "parsing"},
         APIError::transport(notEnded)},
        {"close before any event", {}, {}, APIError::transport(notEnded)},
        {"only a comment", {": hello\n\n"}, {}, APIError::transport(notEnded)},
        {"unnamed, other names and comments",
         {progressBlock("queued", nullptr), "event: ping\ndata: {bad\n\n", ": keep-alive\n\n",
          progressBlock("parsing", "status"), progressBlock("done", nullptr)},
         {"queued", "done"},
         std::nullopt},
        {"a retry-only block",
         {progressBlock("queued"), "retry: 3000\n\n", progressBlock("done")},
         {"queued"},
         APIError::decoding(QStringLiteral("Import progress payload is malformed."))},
        {"bytes that are not UTF-8",
         {QByteArray("event: progress\ndata: {\"import_id\":\"i\xff\"}\n\n"), progressBlock("done")},
         {},
         APIError::decoding(QStringLiteral("SSE progress event data is not UTF-8."))},
        {"a block the server left open", {progressBlock("done").chopped(2)}, {"done"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = std::make_shared<HttpStream>();
        // The reply is queued before the subscription, because the request goes out at the call.
        server.enqueue(HttpResponse::eventStream(body));
        ImportProgressStream stream = backend().subscribeImportProgress(QStringLiteral("i1"));
        ASSERT_TRUE(body->waitUntilAttached());
        for (const QByteArray& chunk : c.chunks) {
            body->write(chunk);
            // The pause lets the chunks arrive apart. Without it both halves of a split block
            // could reach the client in one read.
            sorvel::test::spin(20ms);
        }
        // The body has to be finished before follow(), which reads up to the end of the stream.
        body->finish();
        const Followed followed = follow(stream);
        EXPECT_EQ(followed.stages, c.stages);
        EXPECT_EQ(followed.error, c.error);
        // Once ended, it stays ended.
        EXPECT_FALSE(await(stream.next()));
    }
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v4/api/imports/i1/progress");
    EXPECT_EQ(request.header("Accept"), "text/event-stream");
    EXPECT_EQ(request.header("Authorization"), "Bearer tok");
    EXPECT_TRUE(request.body.isEmpty());
}

// Opened at the call: the request goes out, and events wait, before anything is read.
TEST_F(ImportProgressTest, AfterOne401TheStreamIsOpenedAgainAndBuffersUntilRead) {
    server.enqueue(HttpResponse::json(R"({"detail":"expired"})", 401));
    auto body = std::make_shared<HttpStream>();
    server.enqueue(HttpResponse::eventStream(body));
    ImportProgressStream stream = backend().subscribeImportProgress(QStringLiteral("a/b"));
    // Both requests are counted before next() is first called, so the refresh and the reopening do
    // not wait for a reader.
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(refresher->calls(), 1);
    EXPECT_EQ(server.requests()[1].target, "/v4/api/imports/a%2Fb/progress");
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer new");
    body->write(progressBlock("queued") + progressBlock("done"));
    body->finish();
    sorvel::test::spin(50ms);
    const Followed followed = follow(stream);
    EXPECT_EQ(followed.stages, (QStringList{"queued", "done"}));
    EXPECT_FALSE(followed.error);

    // A second 401 is the end.
    server.enqueue(HttpResponse::json(R"({"detail":"expired"})", 401));
    // Two refusals are needed: the first is spent on the refresh, the second answers the repeated
    // request.
    server.enqueue(HttpResponse::json(R"({"detail":"expired"})", 401));
    ImportProgressStream refused = backend().subscribeImportProgress(QStringLiteral("i1"));
    // The refusal comes out of next(), not out of the subscribing call.
    EXPECT_EQ(follow(refused).error, APIError::unauthorized());
}

TEST_F(ImportProgressTest, DroppingTheStreamMidwayClosesTheServersSocket) {
    auto body = std::make_shared<HttpStream>();
    server.enqueue(HttpResponse::eventStream(body));
    {
        // The stream lives in this inner scope, and its destruction at the closing brace is the
        // step under test.
        ImportProgressStream stream = backend().subscribeImportProgress(QStringLiteral("i1"));
        body->write(progressBlock("queued"));
        const auto first = await(stream.next());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->stage, ImportStage::queued);
        // Checked while the stream is still alive, so the close seen below can come from dropping
        // it and not from reading one event.
        EXPECT_FALSE(body->closedByClient());
    }
    EXPECT_TRUE(body->waitUntilClosedByClient()) << "dropping the stream closes its socket";
}

} // namespace
} // namespace sorvel::api
