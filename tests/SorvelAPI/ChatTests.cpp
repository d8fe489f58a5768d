/*
 * Runs the chat backend against a loopback HTTP server and checks the requests as they arrive
 * there, then checks the chat records on their own. A backend call goes through APIClient and
 * NetworkAPITransport to the server, which answers from a queue, so a reply has to be enqueued
 * before the call that needs it. Tokens and the refresh handler are shared by the clients of one
 * test, so a refreshed token outlives a single client. The record tests need no server and read or
 * write JSON directly.
 */
#include "APITestSupport.h"
#include "SorvelAPI/APIClientChatBackend.h"
#include "SorvelAPI/ChatEndpoints.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

using nlohmann::json;
using sorvel::test::HttpRequest;
using sorvel::test::HttpResponse;
using test::apiFailure;
using test::await;

// Holds enough to decode as a chat, so it can be the reply of several operations and also a part
// of the send answer.
const char* const chatBody = R"({"id": "c1", "title": "Т", "graph_ids": [], "is_archived": false,
    "created_at": "2026-01-01", "updated_at": "2026-01-02"})";
const char* const messageBody = R"({"id": "m1", "chat_id": "c1", "role": "user", "content": "?", "ts": "now"})";

// Builds the complete answer to a send from the two bodies above. The same message serves as
// question and answer, which is enough because the tests look at the request and at the chat's id.
QByteArray sendBody() {
    return QByteArray(R"({"user_message": )") + messageBody + R"(, "assistant_message": )" + messageBody +
           R"(, "sources": [], "chat": )" + chatBody + R"(, "pending_facts": [], "task_candidates": []})";
}

const char* const factBody = R"({"id": "f1", "chat_id": "c1", "message_id": "m1", "idx": 0, "text": "x",
    "confidence": 0.5, "status": "saved"})";

// Gives each test its own server, token store and refresh handler. The store starts with "tok" and
// a refresh yields "new", so the Authorization header tells which token a request used.
class ChatBackendTest : public sorvel::test::HomeTest {
protected:
    // Each call builds a new client around the same store and refresh handler. The server's
    // address is read at that moment, not kept.
    APIClient client() const {
        return APIClient(APIEnvironment{server.url(QStringLiteral("/v4/api"))},
                         std::make_shared<NetworkAPITransport>(), tokens, refresher, {},
                         diagnostics::DiagnosticsClient::noop());
    }
    APIClientChatBackend backend() const { return APIClientChatBackend(client()); }

    sorvel::test::LoopbackHttpServer server;
    std::shared_ptr<InMemoryAccessTokenStore> tokens =
        std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("tok"));
    std::shared_ptr<test::ScriptedRefreshHandler> refresher = std::make_shared<test::ScriptedRefreshHandler>(
        [] { return QStringLiteral("new"); }, diagnostics::DiagnosticsClient::noop());
};

// Each operation's request as the server receives it: method, raw target, the family's own
// headers, the body bytes, and the idle time-out its endpoint sets.
TEST_F(ChatBackendTest, EveryOperationSendsItsOwnRequest) {
    const APIClientChatBackend chats = backend();
    using Call = std::function<void()>;
    const struct {
        const char* name;
        Call call;
        QByteArray reply;
        const char* method;
        const char* target;
        // nullptr demands that the header is absent. An empty text is compared like any other key,
        // so passing an empty key is not the same as passing none.
        const char* key;         // Idempotency-Key, or none
        bool json;               // Content-Type: application/json
        // Compared byte for byte, so key order and spacing count. An empty text stands for a
        // request without a body.
        const char* body;        // exact bytes
        // nullopt means that the endpoint sets no time-out of its own.
        std::optional<double> timeout;
        // A second endpoint, built only to read its time-out and its authorization rule, which
        // cannot be seen in the received request. Its ids and contents are not sent, so
        // placeholders will do.
        AnyAPIEndpoint endpoint;
    } cases[] = {
        {"list", [&] { await(chats.listChats(100, std::nullopt)); }, R"({"items": []})", "GET",
         "/v4/api/chats?limit=100", nullptr, false, "", std::nullopt, ChatEndpoints::list(std::nullopt, 100)},
        {"list, empty cursor", [&] { await(chats.listChats(100, QString())); }, R"({"items": []})", "GET",
         "/v4/api/chats?limit=100", nullptr, false, "", std::nullopt, ChatEndpoints::list(QString(), 100)},
        {"create", [&] { await(chats.createChat(ChatCreateRequest(QStringLiteral(" \n ")))); }, chatBody, "POST",
         "/v4/api/chats", nullptr, true, "{}", 30, ChatEndpoints::create({})},
        {"detail", [&] { await(chats.chatDetail(QStringLiteral("a/b"))); }, chatBody, "GET", "/v4/api/chats/a%2Fb",
         nullptr, false, "", std::nullopt, ChatEndpoints::detail(QStringLiteral("a/b"))},
        {"update",
         [&] {
             // Only the archived flag is set, and the body must not mention the two members left
             // at nullopt.
             await(chats.updateChat(QStringLiteral("c1"), ChatUpdateRequest(std::nullopt, std::nullopt, true),
                                    QStringLiteral("K1")));
         },
         chatBody, "PATCH", "/v4/api/chats/c1", "K1", true, R"({"is_archived":true})", 30,
         ChatEndpoints::update(QStringLiteral("c1"), {}, {})},
        {"delete", [&] { await(chats.deleteChat(QStringLiteral("c1"))); }, "", "DELETE", "/v4/api/chats/c1", nullptr,
         false, "", 30, ChatEndpoints::remove(QStringLiteral("c1"))},
        {"messages", [&] { await(chats.listMessages(QStringLiteral("c1"), 200, QStringLiteral("cur 2"))); },
         R"({"items": [], "next_cursor": null})", "GET", "/v4/api/chats/c1/messages?limit=200&cursor=cur%202",
         nullptr, false, "", std::nullopt, ChatEndpoints::messages(QStringLiteral("c1"), std::nullopt, 1)},
        {"send", [&] { await(chats.sendMessage(QStringLiteral("c1"), QStringLiteral("Что?"), QStringLiteral("K2"))); },
         sendBody(), "POST", "/v4/api/chats/c1/messages", "K2", true, R"({"content":"Что?"})", 600,
         ChatEndpoints::sendMessage(QStringLiteral("c1"), {}, {})},
        {"send with context",
         [&] {
             // An empty question is still written as "content":"", and the context follows as a
             // member of its own.
             await(chats.sendMessage(QStringLiteral("c1"), QString(), QStringLiteral("Аня - дизайн"),
                                     QStringLiteral("K3")));
         },
         sendBody(), "POST", "/v4/api/chats/c1/messages", "K3", true, R"({"content":"","context":"Аня - дизайн"})",
         600, ChatEndpoints::sendMessage(QStringLiteral("c1"), {}, {})},
        {"feedback none",
         [&] { await(chats.giveFeedback(QStringLiteral("c1"), QStringLiteral("m1"), std::nullopt, QStringLiteral("K4"))); },
         messageBody, "POST", "/v4/api/chats/c1/messages/m1/feedback", "K4", true, R"({"feedback":null})", 30,
         ChatEndpoints::feedback(QStringLiteral("c"), QStringLiteral("m"), {}, {})},
        {"feedback down",
         [&] {
             // The key is empty here and is still expected to go out as given, without being
             // dropped or replaced by a generated one.
             await(chats.giveFeedback(QStringLiteral("c1"), QStringLiteral("m1"), ChatMessageFeedback::down,
                                      QStringLiteral("")));
         },
         messageBody, "POST", "/v4/api/chats/c1/messages/m1/feedback", "", true, R"({"feedback":"down"})", 30,
         ChatEndpoints::feedback(QStringLiteral("c"), QStringLiteral("m"), {}, {})},
        {"speech config", [&] { await(chats.speechConfig()); },
         R"({"enabled": true, "voice_id": "v", "model_id": "m", "max_chars": 900})", "GET",
         "/v4/api/chats/speech/config", nullptr, false, "", 15, ChatEndpoints::speechConfig()},
        {"pending facts of the chat", [&] { await(chats.listPendingFacts(QStringLiteral("c1"), std::nullopt)); },
         R"({"items": []})", "GET", "/v4/api/chats/c1/pending-facts", nullptr, false, "", std::nullopt,
         ChatEndpoints::pendingFacts(QStringLiteral("c"), std::nullopt)},
        {"pending facts of a message",
         [&] { await(chats.listPendingFacts(QStringLiteral("c1"), QStringLiteral("m1"))); }, R"({"items": []})",
         "GET", "/v4/api/chats/c1/messages/m1/pending-facts", nullptr, false, "", std::nullopt,
         ChatEndpoints::pendingFacts(QStringLiteral("c"), std::nullopt)},
        {"save fact",
         [&] {
             // The edited text is written, while the argument left at nullopt leaves no trace in
             // the body.
             await(chats.savePendingFact(QStringLiteral("f1"), QStringLiteral("правка"), std::nullopt,
                                         QStringLiteral("K5")));
         },
         factBody, "POST", "/v4/api/chats/pending-facts/f1/save", "K5", true, R"({"edited_text":"правка"})", 30,
         ChatEndpoints::savePendingFact(QStringLiteral("f"), {}, {})},
        {"discard fact", [&] { await(chats.discardPendingFact(QStringLiteral("f1"), QStringLiteral("K6"))); },
         factBody, "POST", "/v4/api/chats/pending-facts/f1/discard", "K6", true, "{}", 30,
         ChatEndpoints::discardPendingFact(QStringLiteral("f"), {})},
        {"forget message",
         [&] { await(chats.forgetMessage(QStringLiteral("c1"), QStringLiteral("m1"), QStringLiteral("K7"))); },
         R"({"deleted_episodes": 2, "discarded_pending": 1})", "POST", "/v4/api/chats/c1/messages/m1/forget", "K7",
         true, "{}", 30, ChatEndpoints::forgetMessage(QStringLiteral("c"), QStringLiteral("m"), {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply must be waiting before the call, since the call blocks until it has an answer.
        server.enqueue(HttpResponse::json(c.reply));
        // The server counts over the whole loop, so each case compares with the count just before
        // it. Exactly one more request also rules out a hidden retry.
        const int before = server.requestCount();
        // These are assertions because a failed call could leave its reply in the queue, where the
        // next case would receive it and fail for the wrong reason.
        ASSERT_NO_THROW(c.call());
        ASSERT_EQ(server.requestCount(), before + 1);
        const HttpRequest request = server.requests().last();
        EXPECT_EQ(request.method, QByteArray(c.method));
        EXPECT_EQ(request.target, QByteArray(c.target));
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok"));
        EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
        if (c.key) EXPECT_EQ(request.header("Idempotency-Key"), QByteArray(c.key));
        else EXPECT_FALSE(request.header("Idempotency-Key"));
        if (c.json) EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        else EXPECT_FALSE(request.header("Content-Type"));
        EXPECT_EQ(request.body, QByteArray(c.body));
        // This reads the separately built endpoint, so it proves the value the endpoint declares,
        // not that a wait took that long.
        EXPECT_EQ(c.endpoint.timeoutInterval, c.timeout);
        EXPECT_EQ(c.endpoint.authRequirement, APIAuthRequirement::bearer(true));
    }
}

TEST_F(ChatBackendTest, SpeechIsABodilessPostWhoseBytesComeBackUnchanged) {
    // The length is given because the data starts with a NUL, where a plain C string would end.
    // NUL and 0xff make the bytes unfit for JSON or UTF-8, so any conversion on the way back would
    // change them.
    const QByteArray audio("\x00\xffID3 not json", 13);
    server.enqueue(HttpResponse::text(audio, 200, "audio/mpeg"));
    EXPECT_EQ(await(backend().messageSpeech(QStringLiteral("c1"), QStringLiteral("m1"))), audio);
    // An empty body with status 200 is a valid result of no bytes, not a failure.
    server.enqueue(HttpResponse::empty(200));
    EXPECT_EQ(await(backend().messageSpeech(QStringLiteral("c1"), QStringLiteral("m1"))), QByteArray());
    // Takes the request of the first call; the second differs only in its reply.
    const HttpRequest request = server.requests().first();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.target, QByteArray("/v4/api/chats/c1/messages/m1/speech"));
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_FALSE(request.header("Content-Type"));
    // The time-out is read from an endpoint of its own, as in the table above.
    EXPECT_EQ(ChatEndpoints::messageSpeech(QStringLiteral("c"), QStringLiteral("m")).timeoutInterval, 120);
}

TEST_F(ChatBackendTest, TheRetryAfterARefreshCarriesTheSameKeyAndBody) {
    // The first answer rejects the token, which makes the client refresh and send again; the
    // second answer is for that repeated request.
    server.enqueue(HttpResponse::json(R"({"detail": "expired"})", 401));
    server.enqueue(HttpResponse::json(sendBody()));
    const auto answer = await(backend().sendMessage(QStringLiteral("c1"), QStringLiteral("Кто?"), QStringLiteral("ctx"),
                                                    QStringLiteral("7D3C")));
    EXPECT_EQ(answer.chat.id, "c1");
    // Guards the indexing below, which needs both requests.
    ASSERT_EQ(server.requestCount(), 2);
    const auto requests = server.requests();
    EXPECT_EQ(requests[1].header("Authorization"), QByteArray("Bearer new"));
    // The repeated send has to carry the caller's key, not a new one: with different keys the two
    // requests would look like two separate messages.
    EXPECT_EQ(requests[0].header("Idempotency-Key"), QByteArray("7D3C"));
    EXPECT_EQ(requests[1].header("Idempotency-Key"), QByteArray("7D3C"));
    EXPECT_EQ(requests[0].body, requests[1].body);
    // One rejected request costs one refresh.
    EXPECT_EQ(refresher->calls(), 1);
}

// The 600 s of a send is an idle time-out: scaled down, a silent server is cut at it.
TEST_F(ChatBackendTest, ASilentServerIsCutAtTheEndpointsIdleTimeOut) {
    server.enqueue(HttpResponse::silent());
    // The endpoint goes straight to the client here, because the backend offers no way to change
    // its time-out.
    auto endpoint = ChatEndpoints::sendMessage(QStringLiteral("c1"), {QStringLiteral("?"), {}}, QStringLiteral("K"));
    // 600 / 1000 gives 0.6 s. Dividing the endpoint's own value keeps the test tied to what
    // sendMessage sets; the dereference relies on a time-out being set.
    endpoint.timeoutInterval = *endpoint.timeoutInterval / 1000;
    const auto error = apiFailure(client().send(endpoint));
    // A time-out surfaces as a transport error with this text for the user, so a change of wording
    // has to be made here too.
    EXPECT_EQ(error, APIError::transport(
                         QStringLiteral("Сервер не ответил вовремя. Проверь соединение и попробуй ещё раз.")));
}

TEST_F(ChatBackendTest, IdsThatWouldLeaveTheirSegmentSendNothing) {
    const APIClientChatBackend chats = backend();
    // Empty, "." and ".." would change the path even though they hold no slash, and the last one
    // contains a line break. The ids are tried in different positions of the path, including after
    // a valid chat id.
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a\nb")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(apiFailure(chats.chatDetail(id)));
        EXPECT_TRUE(apiFailure(chats.deleteChat(id)));
        EXPECT_TRUE(apiFailure(chats.giveFeedback(QStringLiteral("c1"), id, std::nullopt, QStringLiteral("K"))));
        EXPECT_TRUE(apiFailure(chats.discardPendingFact(id, QStringLiteral("K"))));
    }
    // The failures must come before the network. An error answer from the server would also
    // satisfy the checks above, but it would have raised this count.
    EXPECT_EQ(server.requestCount(), 0);
    server.enqueue(HttpResponse::json(chatBody));
    // This id is accepted, because its slashes are encoded as %2F and it remains one segment. The
    // dots may stay, since the segment as a whole is not "..".
    await(chats.chatDetail(QStringLiteral("../memory/5")));
    EXPECT_EQ(server.requests().last().target, QByteArray("/v4/api/chats/..%2Fmemory%2F5"));
}

TEST(ChatRecords, ResponsesReadWithTheirDefaultsOrFailWhole) {
    const auto message = json::parse(R"({"id": "m", "chat_id": "c", "role": "User", "content": "x",
        "feedback": "UP", "ts": "2026-01-01 10:00"})")
                             .get<ChatMessageResponse>();
    // Role names match by exact case, and a text that matches none is read as assistant: "User" is
    // not "user". "UP" is likewise no known feedback and becomes none, without failing the
    // message.
    EXPECT_EQ(message.role, ChatMessageRole::assistant);
    EXPECT_EQ(message.feedback, std::nullopt);
    // The members from here to the error message are missing in the document and take their
    // defaults.
    EXPECT_EQ(message.tokenCount, 0);
    EXPECT_TRUE(message.sources.empty());
    EXPECT_EQ(message.model, QString());
    EXPECT_EQ(message.errorMessage, QString());
    // The time is kept as the text that was sent. This one is not a full ISO timestamp and would
    // be lost if it were parsed.
    EXPECT_EQ(message.timestamp, "2026-01-01 10:00");
    EXPECT_EQ(json::parse(R"({"id": "m", "chat_id": "c", "role": "user", "content": "x", "feedback": "down",
        "token_count": 12, "ts": "t"})")
                  .get<ChatMessageResponse>()
                  .feedback,
              ChatMessageFeedback::down);

    // Each reader here must throw DecodingError. A failing item fails its whole page, and a role
    // that is a number fails although an unknown text would not.
    const struct {
        const char* name;
        std::function<void()> read;
    } failing[] = {
        {"message without ts",
         [] { (void)json::parse(R"({"id": "m", "chat_id": "c", "role": "user", "content": "x"})").get<ChatMessageResponse>(); }},
        {"page holding it",
         [] {
             (void)json::parse(R"({"items": [{"id": "m", "chat_id": "c", "role": "user", "content": "x"}]})")
                 .get<ChatMessagePageResponse>();
         }},
        {"role that is no text",
         [] { (void)json::parse(R"({"id": "m", "chat_id": "c", "role": 1, "content": "x", "ts": "t"})").get<ChatMessageResponse>(); }},
        {"answer without task candidates",
         [] {
             // Starts from an answer that is known to decode and removes a single key, so the
             // failure can only be due to that key.
             json answer = json::parse(sendBody().toStdString());
             answer.erase("task_candidates");
             (void)answer.get<ChatSendMessageResponse>();
         }},
        {"feedback on its own", [] { (void)json("sideways").get<ChatMessageFeedback>(); }},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.name);
        // Feedback read by itself throws on unknown text, while the message above turned it into
        // none. The leniency therefore belongs to the message's reading, not to the enum.
        EXPECT_THROW(c.read(), DecodingError);
    }
    EXPECT_EQ(json::parse(R"({"items": [], "next_cursor": null})").get<ChatPageResponse>().nextCursor, std::nullopt);
    EXPECT_EQ(json::parse(factBody).get<ChatPendingFactResponse>().status, ChatPendingFactStatus::saved);
    // A fact's status is lenient even when read alone: text of the wrong case or an unknown word
    // becomes pending.
    EXPECT_EQ(json("Saved").get<ChatPendingFactStatus>(), ChatPendingFactStatus::pending);
    EXPECT_EQ(json("archived").get<ChatPendingFactStatus>(), ChatPendingFactStatus::pending);
}

TEST(ChatRecords, RequestsWriteOnlyWhatTheyHold) {
    // A title of whitespace alone is left out; otherwise only the ends are trimmed. The dumps are
    // compared as text, which pins the exact form.
    EXPECT_EQ(json(ChatCreateRequest(QStringLiteral(" \t\n"))).dump(), "{}");
    EXPECT_EQ(json(ChatCreateRequest(QStringLiteral("\n  Планёрка \n"))).dump(), R"({"title":"Планёрка"})");
    EXPECT_EQ(json(ChatUpdateRequest(std::nullopt, std::nullopt, true)).dump(), R"({"is_archived":true})");
    // Absent feedback is written as an explicit null, unlike the optional members of the other
    // requests here, which are left out. Dropping the null would turn the body into {}.
    EXPECT_EQ(json(ChatFeedbackRequest{}).dump(), R"({"feedback":null})");
    EXPECT_EQ(json(ChatFeedbackRequest{ChatMessageFeedback::down}).dump(), R"({"feedback":"down"})");
    EXPECT_EQ(json(ChatSendMessageRequest{QStringLiteral("x"), std::nullopt}).dump(), R"({"content":"x"})");
    EXPECT_EQ(json(ChatSavePendingFactRequest{}).dump(), "{}");
    // A request without members is an empty object, not null and not an empty text.
    EXPECT_EQ(json(ChatEmptyRequest{}).dump(), "{}");
}

} // namespace
} // namespace sorvel::api
