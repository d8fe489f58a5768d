/*
 * Checks that the application's own composition hands out shared objects: the auth service and the
 * API client use the same token stores and invalidation center that the Backend functions return.
 * A second test covers reading the stored session in the background.
 */
#include "../SorvelAPI/APITestSupport.h"
#include "Services/BackendAddress.h"
#include "Services/BackendClient.h"
#include "SorvelStorage/AppInfo.h"
#include "support/TestHome.h"

#include <QThread>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

namespace Backend = proto::Backend;

TEST(BackendClientTest, OneCompositionSharesTheStoresAndTheRefresh) {
    TestHome home;
    // The address comes from the build's Info.json, and composing the backend needs it, so a tree
    // without one skips the test instead of failing.
    if (!std::holds_alternative<QUrl>(proto::BackendAddress::resolve(AppInfo::main())))
        GTEST_SKIP() << "this build tree has no Info.json with a server address";
    EXPECT_TRUE(Backend::refreshTokens()->filePath().endsWith(QStringLiteral("/Sorvel/Auth/session-token")));
    EXPECT_TRUE(Backend::refreshTokens()->filePath().startsWith(home.dataHome()));
    const api::AuthService& auth = Backend::auth();
    EXPECT_EQ(auth.refreshTokenStore(), Backend::refreshTokens());
    EXPECT_EQ(auth.sessionInvalidationCenter(), Backend::sessionInvalidationCenter());
    // A refresh handler here would let a refused refresh call start another refresh. The
    // application's client below does have one.
    EXPECT_EQ(auth.apiClient().refreshHandler(), nullptr) << "the identity calls never refresh themselves";
    EXPECT_EQ(auth.apiClient().accessTokenProvider(), Backend::accessTokens());
    const api::APIClient& client = Backend::client();
    EXPECT_EQ(&client, &Backend::client());
    EXPECT_EQ(client.accessTokenProvider(), Backend::accessTokens());
    ASSERT_TRUE(client.refreshHandler());
    EXPECT_EQ(client.environment().baseURL, Backend::baseURL());
}

TEST(BackendClientTest, TheStoredSessionIsReadOffTheCallingThread) {
    TestHome home;
    auto store = std::make_shared<proto::LocalSessionTokenStore>(
        home.dataHome() + QStringLiteral("/Sorvel/Auth/session-token"));
    EXPECT_FALSE(api::test::await(proto::LocalSessionTokenStore::hasStoredSessionOffMain(store)));
    store->saveRefreshToken(QStringLiteral("t"));
    // A new store over the same path has nothing in memory, so a true answer must come from the
    // file.
    auto fresh = std::make_shared<proto::LocalSessionTokenStore>(store->filePath());
    EXPECT_TRUE(api::test::await(proto::LocalSessionTokenStore::hasStoredSessionOffMain(fresh)));
    EXPECT_EQ(Backend::baseURLPreconditionMessage(QStringLiteral("missing")),
              QStringLiteral("SorvelAPIBaseURL missing: запуск должен был остановиться в ProtoApp.init"));
}

} // namespace
} // namespace sorvel::test
