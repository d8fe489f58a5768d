// The notification family over the real development server: a share made by the account shows
// up on its open stream and in its list, and the marks change what the list says.
#include "DevServerTest.h"
#include "SorvelAPI/APIClientNotificationsBackend.h"
#include "SorvelProto/Share/ShareLinks.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

class DevServerNotificationTest : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        const QString email = QStringLiteral("ira@example.ru");
        const QString password = QStringLiteral("long-enough-5");
        const auto accepted = api::test::await(wiring->auth.registerAccount(email, password, true));
        api::test::await(
            wiring->auth.verifyEmail(accepted.verificationHandle, server.waitForCode(email, QStringLiteral("sign-up"))));
        api::test::await(wiring->auth.login(email, password));
    }

    api::APIClientNotificationsBackend backend() const {
        return api::APIClientNotificationsBackend(
            wiring->client,
            api::SSEClient({server.baseURL()}, wiring->accessTokens, std::make_shared<api::AuthService>(wiring->auth),
                           diagnostics::DiagnosticsClient::noop()));
    }

    std::optional<AccountWiring> wiring;
};

TEST_F(DevServerNotificationTest, AShareIsPushedOnTheStreamAndListedUntilRead) {
    api::NotificationStream stream = backend().subscribeNotifications();
    const QByteArray body = R"({"title":"Планёрка","summary":"","key_points":[],"decisions":[],"actions":[],"transcript":[]})";
    const proto::WireMade made = api::test::await(wiring->client.send(proto::ShareLinks::createEndpoint(body)));

    const auto pushed = api::test::await(stream.next());
    ASSERT_TRUE(pushed);
    const auto* notification = std::get_if<api::NotificationStreamEvent::Notification>(&pushed->value);
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->item.backendKind, "share_created");
    EXPECT_EQ(notification->item.kind, api::NotificationItem::Kind::reminder);
    EXPECT_FALSE(notification->item.read);

    const api::NotificationsPage page = api::test::await(backend().listNotifications(std::nullopt, 20, true));
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items[0], notification->item);
    EXPECT_EQ(page.unreadCount, 1);

    const api::NotificationItem read = api::test::await(backend().markNotificationRead(page.items[0].id));
    EXPECT_TRUE(read.read);
    const auto readEvent = api::test::await(stream.next());
    ASSERT_TRUE(readEvent);
    EXPECT_EQ(readEvent->value, (api::NotificationStreamEvent{api::NotificationStreamEvent::Read{read.id}}).value);
    EXPECT_TRUE(api::test::await(backend().listNotifications(std::nullopt, 20, true)).items.isEmpty());
    EXPECT_EQ(api::test::await(backend().markAllNotificationsRead()).updatedCount, 0);
    EXPECT_FALSE(made.slug.isEmpty());
}

} // namespace
} // namespace sorvel::test
