// The notification service: its records and stream events as tables, and the family against a
// loopback server that records raw requests and holds event streams open.
#include "APITestSupport.h"
#include "SorvelAPI/APIClientNotificationsBackend.h"
#include "SorvelAPI/APIJSONCoding.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelAPI/NotificationsEndpoints.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

using sorvel::test::HttpResponse;
using sorvel::test::HttpStream;
using test::await;
using Kind = NotificationItem::Kind;

BackendNotificationResponse record(const char* text) {
    return APIClient::decode<BackendNotificationResponse>(QByteArray(text), APIJSONCoding::makeDecoder);
}

std::optional<NotificationStreamEvent> event(std::optional<QString> name, const char* data) {
    return NotificationStreamEvent::decode(SSEEvent{std::nullopt, std::move(name), QString::fromUtf8(data), std::nullopt},
                                           APIJSONCoding::makeDecoder());
}

const char* minimal = R"({"id":"n1","kind":"guest_asked","title":"T"})";

TEST(NotificationRecords, OptionalTextsAreTrimmedAndDefaultsFillTheRest) {
    const BackendNotificationResponse full = record(R"({"id":"n1","kind":"system","title":"T","body":"  \n слово \t",
        "graph_id":"   ","payload":{"a":[1,null,{"b":"c"}],"d":true},"is_read":null,"created_at":" 2026-12-16T10:00:00Z "})");
    EXPECT_EQ(full.body, "слово");
    EXPECT_FALSE(full.graphID);
    EXPECT_FALSE(full.isRead);
    EXPECT_EQ(full.createdAt, "2026-12-16T10:00:00Z");
    EXPECT_EQ(full.payload.size(), 2u);
    // Nested payloads are part of equality.
    EXPECT_NE(full.payload, record(R"({"id":"n1","kind":"system","title":"T","payload":{"a":[1,null,{"b":"x"}],"d":true}})").payload);
    const BackendNotificationResponse bare = record(minimal);
    EXPECT_TRUE(bare.payload.empty());
    EXPECT_FALSE(bare.isResolved);
    EXPECT_TRUE(record(R"({"id":"n1","kind":"k","title":"T","payload":null})").payload.empty());

    for (const char* bad : {R"({"kind":"k","title":"T"})", R"({"id":"n1","kind":"k","title":null})",
                            R"({"id":"n1","kind":"k","title":"T","payload":[]})",
                            R"({"id":"n1","kind":"k","title":"T","is_read":"yes"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(record(bad), APIError);
    }
    const auto page = APIClient::decode<NotificationsPageResponse>(
        QByteArray(R"({"items":[{"id":"a","kind":"k","title":"T"}],"next_cursor":"","unread_count":3})"),
        APIJSONCoding::makeDecoder);
    EXPECT_EQ(page.page().nextCursor, "");
    EXPECT_EQ(page.page().unreadCount, 3);
    EXPECT_THROW(APIClient::decode<NotificationsPageResponse>(QByteArray(R"({"items":[]})"), APIJSONCoding::makeDecoder),
                 APIError);
}

TEST(NotificationRecords, KindsAndTitlesFollowTheServersKindName) {
    const struct {
        const char* backend;
        Kind kind;
        const char* title;
    } cases[] = {
        {"indexing_complete", Kind::indexed, "T"},
        {"indexing_failed", Kind::indexed, "T"},
        {"import_failed", Kind::indexed, "T"},
        {"contradiction", Kind::contradiction, "T"},
        {"guest_asked", Kind::shareReply, "Гость задал вопрос по вашему шерингу"},
        {"GUEST_ASKED", Kind::reminder, "T"},
        {"guest_pool_exhausted", Kind::sharePoolLow, "Пул вопросов по шерингу исчерпан"},
        {"guest_limit_reached", Kind::sharePoolLow, "Гость достиг лимита вопросов"},
        {"billing_updated", Kind::billing, "T"},
        {"maintenance", Kind::reminder, "T"},
        {"system", Kind::reminder, "T"},
        {"anything", Kind::reminder, "T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backend);
        BackendNotificationResponse response = record(minimal);
        response.kind = QString::fromUtf8(c.backend);
        const NotificationItem item = NotificationItem::from(response);
        EXPECT_EQ(item.kind, c.kind);
        EXPECT_EQ(item.title, QString::fromUtf8(c.title));
        EXPECT_EQ(item.backendKind, QString::fromUtf8(c.backend));
    }
    EXPECT_EQ(NotificationItem::kindFromRawValue(QStringLiteral("shareReply")), Kind::shareReply);
    EXPECT_FALSE(NotificationItem::kindFromRawValue(QStringLiteral("sharereply")));
    EXPECT_EQ(NotificationItem::rawValue(Kind::guestGraphGrew), "guestGraphGrew");
}

TEST(NotificationRecords, StreamEventsByName) {
    using E = NotificationStreamEvent;
    const NotificationItem item = NotificationItem::from(record(minimal));
    EXPECT_EQ(event(std::nullopt, minimal), E{E::Notification{item}});
    EXPECT_EQ(event(QStringLiteral("notification"), minimal), E{E::Notification{item}});
    EXPECT_EQ(event(QStringLiteral("notification.created"), minimal), E{E::Notification{item}});
    EXPECT_FALSE(event(QStringLiteral("notification"), ""));
    EXPECT_EQ(event(QStringLiteral("read"), R"({"id":"  n7 "})"), E{E::Read{QStringLiteral("n7")}});
    EXPECT_FALSE(event(QStringLiteral("read"), R"({"id":"   "})"));
    EXPECT_FALSE(event(QStringLiteral("read"), R"({})"));
    EXPECT_FALSE(event(QStringLiteral("read"), ""));
    EXPECT_EQ(event(QStringLiteral("readAll"), ""), E{E::ReadAll{}});
    EXPECT_EQ(event(QStringLiteral("read_all"), ""), E{E::ReadAll{}});
    EXPECT_EQ(event(QStringLiteral("reconcile"), ""), E{E::Reconcile{}});
    EXPECT_EQ(event(QStringLiteral("maintenance"), ""), E{E::Maintenance{}});
    EXPECT_EQ(event(QStringLiteral("ping"), "{bad"), E{E::Ping{}});
    EXPECT_EQ(event(QStringLiteral("other"), "{bad"), E{E::Ping{}});
    EXPECT_ANY_THROW(event(QStringLiteral("notification"), "{bad"));
}

class NotificationsBackendTest : public sorvel::test::HomeTest {
protected:
    APIClientNotificationsBackend backend() const {
        const APIEnvironment environment{server.url(QStringLiteral("/v4/api"))};
        return APIClientNotificationsBackend(
            APIClient(environment, std::make_shared<NetworkAPITransport>(), tokens, refresher, {},
                      diagnostics::DiagnosticsClient::noop()),
            SSEClient(environment, tokens, refresher, diagnostics::DiagnosticsClient::noop()), &APIJSONCoding::makeDecoder);
    }

    sorvel::test::LoopbackHttpServer server;
    std::shared_ptr<InMemoryAccessTokenStore> tokens = std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("tok"));
    std::shared_ptr<test::ScriptedRefreshHandler> refresher = std::make_shared<test::ScriptedRefreshHandler>(
        [] { return QStringLiteral("new"); }, diagnostics::DiagnosticsClient::noop());
};

TEST_F(NotificationsBackendTest, EachRequestOnTheWire) {
    const QByteArray pageBody = R"({"items":[],"next_cursor":null,"unread_count":0})";
    const QByteArray itemBody = R"({"id":"a/b","kind":"k","title":"T","is_read":true})";
    const struct {
        std::function<QCoro::Task<>()> call;
        QByteArray reply;
        const char* method;
        const char* target;
    } cases[] = {
        {[this]() -> QCoro::Task<> {
             const APIClientNotificationsBackend family = backend();
             auto listing = family.listNotifications(std::nullopt, 20, false);
             co_await std::move(listing);
         }, pageBody, "GET",
         "/v4/api/notifications?limit=20"},
        {[this]() -> QCoro::Task<> {
             const APIClientNotificationsBackend family = backend();
             auto listing = family.listNotifications(QString(), 20, false);
             co_await std::move(listing);
         }, pageBody, "GET",
         "/v4/api/notifications?limit=20"},
        {[this]() -> QCoro::Task<> {
             const APIClientNotificationsBackend family = backend();
             auto listing = family.listNotifications(QStringLiteral("c 1"), 5, true);
             co_await std::move(listing);
         }, pageBody,
         "GET", "/v4/api/notifications?limit=5&cursor=c%201&only_unread=true"},
        {[this]() -> QCoro::Task<> {
             const APIClientNotificationsBackend family = backend();
             auto listing = family.listNotifications(std::nullopt, -1, false);
             co_await std::move(listing);
         }, pageBody, "GET",
         "/v4/api/notifications?limit=-1"},
        {[this]() -> QCoro::Task<> {
             const APIClientNotificationsBackend family = backend();
             auto marking = family.markNotificationRead(QStringLiteral("a/b"));
             const NotificationItem item = co_await std::move(marking);
             EXPECT_TRUE(item.read);
         },
         itemBody, "PATCH", "/v4/api/notifications/a%2Fb/read"},
        {[this]() -> QCoro::Task<> {
             const APIClientNotificationsBackend family = backend();
             auto marking = family.markAllNotificationsRead();
             const auto all = co_await std::move(marking);
             EXPECT_EQ(all.updatedCount, 4);
         },
         R"({"updated_count":4})", "POST", "/v4/api/notifications/read-all"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        server.enqueue(HttpResponse::json(c.reply));
        await(c.call());
        const auto request = server.requests().last();
        EXPECT_EQ(request.method, QByteArray(c.method));
        EXPECT_EQ(request.target, QByteArray(c.target));
        EXPECT_EQ(request.header("Authorization"), "Bearer tok");
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_FALSE(request.header("Content-Type"));
    }
    EXPECT_FALSE(NotificationsEndpoints::list(std::nullopt, 1, false).timeoutInterval);
    EXPECT_EQ(NotificationsEndpoints::markAllRead().authRequirement, APIAuthRequirement::bearer(true));

    // Ids that would fall onto another resource are refused before any request.
    const int sent = server.requestCount();
    for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a\nb")})
        EXPECT_THROW(NotificationsEndpoints::markRead(id), APIError);
    EXPECT_EQ(server.requestCount(), sent);
}

TEST_F(NotificationsBackendTest, TheStreamDeliversEventsAsTheyArriveAndItsDropClosesTheSocket) {
    // The first answer is a 401: one refresh, then the stream.
    server.enqueue(HttpResponse::json(R"({"detail":"expired"})", 401));
    auto body = std::make_shared<HttpStream>();
    server.enqueue(HttpResponse::eventStream(body));
    {
        NotificationStream stream = backend().subscribeNotifications();
        ASSERT_TRUE(server.waitForRequests(2));
        EXPECT_EQ(refresher->calls(), 1);
        EXPECT_EQ(server.requests()[0].target, "/v4/api/notifications/stream");
        EXPECT_EQ(server.requests()[0].header("Accept"), "text/event-stream");
        EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer new");

        body->write("event: notification\ndata: {\"id\":\"n1\",\"kind\":\"guest_asked\",\"title\":\"T\"}\n\n");
        const auto first = await(stream.next());
        ASSERT_TRUE(first);
        EXPECT_EQ(std::get<NotificationStreamEvent::Notification>(first->value).item.id, "n1");
        // Nothing for an empty read; the next event comes on its own.
        body->write("event: read\ndata: {}\n\n: comment\n\nevent: read\ndata: {\"id\":\"n1\"}\n\n");
        const auto second = await(stream.next());
        ASSERT_TRUE(second);
        EXPECT_EQ(second->value, (NotificationStreamEvent{NotificationStreamEvent::Read{QStringLiteral("n1")}}).value);
        EXPECT_FALSE(body->closedByClient());
    }
    EXPECT_TRUE(body->waitUntilClosedByClient()) << "dropping the stream closes its socket";

    // A server that ends the stream ends it normally; a bad event ends it with decoding.
    auto ended = std::make_shared<HttpStream>();
    server.enqueue(HttpResponse::eventStream(ended));
    NotificationStream second = backend().subscribeNotifications();
    ended->write("event: ping\ndata:\n\nevent: notification\ndata: {\"id\":1}\n\n");
    const auto ping = await(second.next());
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->value, (NotificationStreamEvent{NotificationStreamEvent::Ping{}}).value);
    try {
        (void)await(second.next());
        ADD_FAILURE() << "a bad event ends the stream";
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Case::decoding);
    }
}

TEST(BlockedNotificationsBackend, RefusesEverythingWithItsMessage) {
    const BlockedNotificationsBackend blocked(QStringLiteral("Уведомления недоступны"));
    const auto list = test::apiFailure(blocked.listNotifications(std::nullopt, 20, false));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->kind(), APIError::Case::transport);
    EXPECT_EQ(list->userText(), "Уведомления недоступны");
    EXPECT_TRUE(test::apiFailure(blocked.markNotificationRead(QStringLiteral("n"))));
    EXPECT_TRUE(test::apiFailure(blocked.markAllNotificationsRead()));
    NotificationStream stream = blocked.subscribeNotifications();
    const auto streamed = test::apiFailure(stream.next());
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->userText(), "Уведомления недоступны");
}

} // namespace
} // namespace sorvel::api
