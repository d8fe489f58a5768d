// The notification family over the real development server: a share made by the account shows
// up on its open stream and in its list, and the marks change what the list says.
#include "DevServerTest.h"
#include "SorvelAPI/APIClientNotificationsBackend.h"
#include "SorvelAPI/APIClientShareBackend.h"
#include "SorvelProto/Share/ShareLinks.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

// Every test here starts with a registered, verified and signed-in account. The wiring is optional
// because it needs the server's URL, which carries a port known only once the server runs.
class DevServerNotificationTest : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        const QString email = QStringLiteral("ira@example.ru");
        const QString password = QStringLiteral("long-enough-5");
        // Registration alone opens no session: its answer carries the handle that has to come back
        // with the mailed code, and login follows verification. waitForCode gives an empty string
        // on timeout, so a lost mail shows up as a failed verification.
        const auto accepted = api::test::await(wiring->auth.registerAccount(email, password, true));
        api::test::await(
            wiring->auth.verifyEmail(accepted.verificationHandle, server.waitForCode(email, QStringLiteral("sign-up"))));
        api::test::await(wiring->auth.login(email, password));
    }

    // Each call builds a new backend over the same client and access tokens. A stream taken from a
    // temporary backend is still read after that backend is gone.
    api::APIClientNotificationsBackend backend() const {
        return api::APIClientNotificationsBackend(
            wiring->client,
            api::SSEClient({server.baseURL()}, wiring->accessTokens, std::make_shared<api::AuthService>(wiring->auth),
                           diagnostics::DiagnosticsClient::noop()));
    }

    std::optional<AccountWiring> wiring;
};

TEST_F(DevServerNotificationTest, AShareIsPushedOnTheStreamAndListedUntilRead) {
    // Subscribed before the share is made, so the first event awaited below is the one this share
    // causes.
    api::NotificationStream stream = backend().subscribeNotifications();
    const QByteArray body = R"({"title":"Планёрка","summary":"","key_points":[],"decisions":[],"actions":[],"transcript":[]})";
    const proto::WireMade made = api::test::await(wiring->client.send(proto::ShareLinks::createEndpoint(body)));

    const auto pushed = api::test::await(stream.next());
    ASSERT_TRUE(pushed);
    // get_if gives null when the event is of another kind, so both the optional and this pointer
    // are asserted before use.
    const auto* notification = std::get_if<api::NotificationStreamEvent::Notification>(&pushed->value);
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->item.backendKind, "share_created");
    EXPECT_EQ(notification->item.kind, api::NotificationItem::Kind::reminder);
    EXPECT_FALSE(notification->item.read);

    // The last argument limits the list to unread items: the same call at the end of the test
    // comes back empty once the item is read.
    const api::NotificationsPage page = api::test::await(backend().listNotifications(std::nullopt, 20, true));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0], notification->item);
    EXPECT_EQ(page.unreadCount, 1);

    const api::NotificationItem read = api::test::await(backend().markNotificationRead(page.items[0].id));
    EXPECT_TRUE(read.read);
    // Marking an item read is also announced on the stream, as an event carrying only its id.
    const auto readEvent = api::test::await(stream.next());
    ASSERT_TRUE(readEvent);
    EXPECT_EQ(readEvent->value, (api::NotificationStreamEvent{api::NotificationStreamEvent::Read{read.id}}).value);
    EXPECT_TRUE(api::test::await(backend().listNotifications(std::nullopt, 20, true)).items.isEmpty());
    // Zero, because the only item was already marked read above.
    EXPECT_EQ(api::test::await(backend().markAllNotificationsRead()).updatedCount, 0);
    EXPECT_FALSE(made.slug.isEmpty());
}

// The share family against the same server: a signed-in guest opens a page with its code and then
// finds it among the incoming shares; a revoked page says so.
TEST_F(DevServerNotificationTest, AGuestOpensAPageWithItsCodeAndFindsItAmongIncomingShares) {
    // The code is a JSON string, so the leading zero of 0420 survives.
    const QByteArray body = R"({"title":"Ретро","summary":"Итоги","key_points":[],"decisions":[],"actions":[],)"
                            R"("transcript":[],"password":"0420"})";
    const proto::WireMade made = api::test::await(wiring->client.send(proto::ShareLinks::createEndpoint(body)));
    const api::APIClientShareBackend shares(wiring->client);

    // A missing code is no failure: the call succeeds and the view's status asks for access.
    const auto locked = api::test::await(shares.openPublicShare(made.slug, {}));
    EXPECT_EQ(locked.view.status, api::IncomingShareStatus::accessRequired);
    // The leading space checks that a slug with stray space in front still finds its page.
    const auto opened = api::test::await(
        shares.openPublicShare(QStringLiteral(" ") + made.slug, api::PublicShareAccessRequest::make(QStringLiteral("0420"), {})));
    EXPECT_TRUE(opened.view.isAvailable());
    EXPECT_EQ(opened.view.title, "Ретро");
    EXPECT_EQ(opened.view.audience, api::ShareAudience::password);

    const auto incoming = api::test::await(shares.listIncomingShares(std::nullopt, 20));
    ASSERT_EQ(incoming.items.size(), 1);
    EXPECT_EQ(incoming.items[0].slug, made.slug);
    EXPECT_TRUE(incoming.items[0].openedAt);
    EXPECT_FALSE(incoming.hasMore);

    api::test::await(wiring->client.send(proto::ShareLinks::revokeEndpoint(made.slug)));
    // Opened without the code again, yet the answer is now that the page is revoked, not that
    // access is required. A revoked page still gives a view, while an unknown slug fails with 404.
    EXPECT_TRUE(api::test::await(shares.openPublicShare(made.slug, {})).view.isRevoked);
    const auto missing = api::test::apiFailure(shares.openPublicShare(QStringLiteral("nothing-here"), {}));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->statusCode(), 404);
}

} // namespace
} // namespace sorvel::test
