/*
 * Follows sync changes from JSON to the caller, first as records read and written on their own,
 * then through a real client talking to a loopback server, by page and by event stream. Replies
 * are queued on the server before the call that uses them, and the server keeps the requests so
 * that targets and headers can be compared afterwards. The backend tests build a new backend for
 * each call, but within a test these share one server, one token store and one refresher. Streams
 * are read to their end by a helper that keeps the changes and the final error side by side.
 */
#include "APITestSupport.h"
#include "SorvelAPI/APIClientSyncBackend.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelAPI/SyncEndpoints.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using sorvel::test::HttpRequest;
using sorvel::test::HttpResponse;
using sorvel::test::HttpStream;
using test::await;
using Value = SyncPayloadValue;

// Builds the value that the JSON texts below should read as. The entity id follows from the
// cursor, so cursor "1" always goes with "m-1".
SyncChange change(const char* cursor, const char* type, SyncPayloadValue::Object payload = {},
                  std::optional<QString> createdAt = std::nullopt) {
    return {cursor,
            type,
            "meeting",
            "m-" + QString::fromLatin1(cursor),
            std::move(payload),
            std::move(createdAt)};
}

TEST(SyncRecords, ChangesAndPagesReadTheirKeysAndWriteThemBack) {
    // A case without an expected change must be refused. A created_at of null equals a missing
    // one, and its text is kept unparsed, so even "вчера" is accepted. The payload has to be
    // present and an object, and the cursor has to be a string.
    const struct {
        const char* text;
        std::optional<SyncChange> expected;
    } cases[] = {
        {R"({"cursor": "1", "type": "meeting.updated", "entity_type": "meeting", "entity_id": "m-1", "payload": {}})",
         change("1", "meeting.updated")},
        {R"({"cursor": "1", "type": "t", "entity_type": "meeting", "entity_id": "m-1", "payload": {},
             "created_at": null})",
         change("1", "t")},
        {R"({"cursor": "1", "type": "t", "entity_type": "meeting", "entity_id": "m-1", "payload": {"n": 1},
             "created_at": "вчера"})",
         change("1", "t", {{"n", Value::number(1)}}, QStringLiteral("вчера"))},
        {R"({"cursor": "1", "type": "t", "entity_type": "meeting", "entity_id": "m-1"})", std::nullopt},
        {R"({"cursor": "1", "type": "t", "entity_type": "meeting", "entity_id": "m-1", "payload": []})",
         std::nullopt},
        {R"({"cursor": 1, "type": "t", "entity_type": "meeting", "entity_id": "m-1", "payload": {}})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.expected)
            EXPECT_EQ(json::parse(c.text).get<SyncChange>(), *c.expected);
        else
            EXPECT_THROW(json::parse(c.text).get<SyncChange>(), DecodingError);
    }
    // A missing time leaves the key out when written; it does not become null.
    EXPECT_FALSE(json(change("1", "t")).contains("created_at"));
    const SyncPage page{"c9", {change("1", "a", {{"z", Value::null()}}), change("2", "b")}, true};
    // Goes through text and back, so the page must survive real serialisation and not just a
    // conversion in memory.
    EXPECT_EQ(json::parse(json(page).dump()).get<SyncPage>(), page);
    // A null inside the payload is data and stays, unlike the null created_at.
    EXPECT_EQ(json(page)["changes"][0]["payload"], (json{{"z", nullptr}}));
    EXPECT_THROW(json::parse(R"({"cursor": "c", "changes": []})").get<SyncPage>(), DecodingError);
}

// Reads each value and writes it back, nested ones included. The JSON library treats 1 and 1.0 as
// equal, so the written number is compared by value and not by its spelling.
TEST(SyncRecords, PayloadValuesKeepTheirKindAndStructure) {
    const struct {
        const char* text;
        SyncPayloadValue expected;
    } cases[] = {
        {"true", Value::boolean(true)},
        {"1", Value::number(1)},
        {"1.5", Value::number(1.5)},
        {"\"1\"", Value::string(QStringLiteral("1"))},
        {"null", Value::null()},
        {R"({"a": [1, {"b": false}], "c": {}})",
         Value::object({{QStringLiteral("a"),
                         Value::array({Value::number(1),
                                       Value::object({{QStringLiteral("b"), Value::boolean(false)}})})},
                        {QStringLiteral("c"), Value::object({})}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = json::parse(c.text).get<SyncPayloadValue>();
        EXPECT_EQ(read, c.expected);
        EXPECT_EQ(json(read), json::parse(c.text));
    }
    // Keeps the kinds apart: 1 and true must not become equal through a numeric conversion.
    EXPECT_NE(Value::number(1), Value::boolean(true));
}

class SyncBackendTest : public sorvel::test::HomeTest {
protected:
    // The page client and the stream client get the same token store and refresher, so both paths
    // work with the same session.
    APIClientSyncBackend backend() const {
        const APIEnvironment environment{server.url(QStringLiteral("/v4/api"))};
        return APIClientSyncBackend(
            APIClient(environment, std::make_shared<NetworkAPITransport>(), tokens, refresher, {},
                      diagnostics::DiagnosticsClient::noop()),
            SSEClient(environment, tokens, refresher, diagnostics::DiagnosticsClient::noop()),
            &APIJSONCoding::makeDecoder);
    }

    sorvel::test::LoopbackHttpServer server;
    std::shared_ptr<InMemoryAccessTokenStore> tokens =
        std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("tok"));
    // Each refresh gives the token "new", which differs from the initial "tok", so a request's
    // header shows whether it was sent before or after a refresh.
    std::shared_ptr<test::ScriptedRefreshHandler> refresher = std::make_shared<test::ScriptedRefreshHandler>(
        [] { return QStringLiteral("new"); }, diagnostics::DiagnosticsClient::noop());
};

TEST_F(SyncBackendTest, BackfillAsksForAPageAfterTheCursor) {
    // No cursor and an empty one both ask from the beginning, without a cursor key. Otherwise the
    // text is escaped, so "c 1/2" becomes "c%201%2F2", and a limit of 0 is still sent.
    const struct {
        std::optional<QString> cursor;
        int limit;
        const char* target;
    } cases[] = {
        {std::nullopt, 200, "/v4/api/sync?limit=200"},
        {QString(), 200, "/v4/api/sync?limit=200"},
        {QStringLiteral("c 1/2"), 100, "/v4/api/sync?limit=100&cursor=c%201%2F2"},
        {QStringLiteral("7"), 0, "/v4/api/sync?limit=0&cursor=7"},
    };
    const QByteArray pageBody = R"({"cursor": "c9", "has_more": false, "changes": [
        {"cursor": "8", "type": "meeting.deleted", "entity_type": "meeting", "entity_id": "m-8", "payload": {}}]})";
    for (const auto& c : cases) {
        server.enqueue(HttpResponse::json(pageBody));
        const SyncPage page = await(backend().backfill(c.cursor, c.limit));
        // The server keeps the requests of the earlier cases too, so the one just made is the
        // last.
        EXPECT_EQ(server.requests().last().target, QByteArray(c.target));
        EXPECT_EQ(server.requests().last().method, QByteArray("GET"));
        ASSERT_EQ(page.changes.size(), 1u);
        EXPECT_EQ(page.changes[0].type, QStringLiteral("meeting.deleted"));
    }
    const auto endpoint = SyncEndpoints::backfill(std::nullopt, 200);
    EXPECT_EQ(endpoint.authRequirement, APIAuthRequirement::bearer(true));
    EXPECT_FALSE(endpoint.timeoutInterval);

    // The single change lacks its other keys. The page fails as a whole with a decoding error; the
    // broken change is not skipped, which would let the cursor move past it unseen.
    server.enqueue(HttpResponse::json(R"({"cursor": "c", "has_more": false, "changes": [{"cursor": "1"}]})"));
    const auto failure = test::apiFailure(backend().backfill(std::nullopt, 200));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), APIError::Case::decoding);
    EXPECT_TRUE(SyncEndpoints::streamQueryItems(QString()).isEmpty());
}

// Both fields can be filled at once, because changes read before a failure still count.
struct StreamRead {
    QList<SyncChange> changes;
    std::optional<APIError> error;
};

// An empty result is the normal end and leaves error unset; an APIError ends the reading too and
// is kept. Other exceptions pass through and fail the test.
StreamRead readAll(SyncChangeStream& stream) {
    StreamRead read;
    try {
        while (auto next = await(stream.next()))
            read.changes.append(*next);
    } catch (const APIError& error) {
        read.error = error;
    }
    return read;
}

// Writes one server-sent event. The blank line at the end completes it, and the JSON has to stay
// on one line, which dump() without an indent ensures. Without a name there is no event line.
QByteArray changeEvent(const char* cursor, const char* type, const char* name = nullptr) {
    QByteArray event;
    if (name) event += QByteArray("event: ") + name + "\n";
    event += "data: " + QByteArray::fromStdString(json(change(cursor, type)).dump()) + "\n\n";
    return event;
}

TEST_F(SyncBackendTest, TheStreamDropsPingsAndEndsAtTheFirstMalformedEvent) {
    auto body = std::make_shared<HttpStream>();
    server.enqueue(HttpResponse::eventStream(body));
    // The backend is a temporary that is gone after this statement, so the stream must be able to
    // go on without it.
    SyncChangeStream stream = backend().subscribe(QStringLiteral("c5"));
    // The request arrives on its own time; without this wait, first() could be called on an empty
    // list.
    ASSERT_TRUE(server.waitForRequests(1));
    const HttpRequest opened = server.requests().first();
    EXPECT_EQ(opened.target, QByteArray("/v4/api/sync/stream?cursor=c5"));
    EXPECT_EQ(opened.header("Authorization"), QByteArray("Bearer tok"));
    // Dropped by its event name before the data is decoded; otherwise this text would end the
    // stream with an error.
    body->write("event: ping\ndata: {not even json}\n\n");
    // Has no event name but is a well-formed change of type "ping", so it can only be dropped
    // after decoding.
    body->write(changeEvent("6", "ping"));
    body->write(changeEvent("7", "meeting.created", "change"));
    body->write(changeEvent("8", "meeting.updated"));
    // Decoding fails here, so change 10, although valid and already written, is never delivered.
    body->write("data: {\"cursor\": \"9\"}\n\n");
    body->write(changeEvent("10", "meeting.deleted"));

    const StreamRead read = readAll(stream);
    EXPECT_EQ(read.changes,
              (QList<SyncChange>{change("7", "meeting.created"), change("8", "meeting.updated")}));
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->kind(), APIError::Case::decoding);
    EXPECT_FALSE(await(stream.next())) << "an ended stream stays ended";
    EXPECT_TRUE(body->waitUntilClosedByClient()) << "the failure closed the connection";
}

TEST_F(SyncBackendTest, TheStreamEndsWhenTheServerEndsAndItsDropClosesTheConnection) {
    auto finished = std::make_shared<HttpStream>();
    server.enqueue(HttpResponse::eventStream(finished));
    SyncChangeStream first = backend().subscribe(std::nullopt);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests().first().target, QByteArray("/v4/api/sync/stream"));
    finished->write(changeEvent("1", "meeting.updated"));
    // Closes the body from the server's side. The reader gets the one change and then an end
    // without an error, which tells this case from a broken stream.
    finished->finish();
    const StreamRead read = readAll(first);
    EXPECT_EQ(read.changes.size(), 1);
    EXPECT_FALSE(read.error);

    auto open = std::make_shared<HttpStream>();
    server.enqueue(HttpResponse::eventStream(open));
    {
        SyncChangeStream dropped = backend().subscribe(QStringLiteral("2"));
        // Waits until the connection really carries this body. If the stream were dropped earlier,
        // there would be no connection whose closing could be seen.
        ASSERT_TRUE(open->waitUntilAttached());
    }
    // Nothing but the end of the scope has happened to the stream, so its destructor is what
    // closed the connection.
    EXPECT_TRUE(open->waitUntilClosedByClient());
}

TEST_F(SyncBackendTest, AnUnauthorizedStreamRefreshesOnceAndOpensAgain) {
    auto body = std::make_shared<HttpStream>();
    // The refused attempt takes the first reply and the attempt after the refresh takes the
    // stream, so the order of these two matters.
    server.enqueue(HttpResponse::json(R"({"detail": "expired"})", 401));
    server.enqueue(HttpResponse::eventStream(body));
    SyncChangeStream stream = backend().subscribe(std::nullopt);
    body->write(changeEvent("1", "meeting.updated"));
    body->finish();
    EXPECT_EQ(readAll(stream).changes.size(), 1);
    EXPECT_EQ(refresher->calls(), 1);
    ASSERT_EQ(server.requestCount(), 2);
    // The second attempt reads the token again and doesn't reuse the refused one.
    EXPECT_EQ(server.requests()[1].header("Authorization"), QByteArray("Bearer new"));

    // Two refusals in a row: the first leads to a refresh, the second is final and ends the stream
    // as unauthorized, so a server that keeps refusing cannot cause an endless loop.
    server.enqueue(HttpResponse::json("{}", 401));
    server.enqueue(HttpResponse::json("{}", 401));
    SyncChangeStream refused = backend().subscribe(std::nullopt);
    const StreamRead read = readAll(refused);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(*read.error, APIError::unauthorized());
    // One call from the first stream and one from this, so the second refusal did not refresh
    // again.
    EXPECT_EQ(refresher->calls(), 2);
}

} // namespace
} // namespace sorvel::api
