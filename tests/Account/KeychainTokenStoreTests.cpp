#include "SorvelAPI/KeychainTokenStoreError.h"
#include "SorvelAPI/SecurityKeychainTokenStore.h"
#include "support/ChildProcess.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/TestHome.h"

#include <QDBusConnectionInterface>
#include <QThread>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using api::KeychainTokenStoreError;
using api::SecurityKeychainTokenStore;

// A real Secret Service: gnome-keyring on the test's private session bus, its login keyring
// created and unlocked with a password on standard input. The keyring library reads the bus
// address once per process, so the bus must be up before the first keyring call.
// The keyring library's bus connection ends the process when its bus goes away, so the bus
// and the keyring live until the process ends (they die with it, see ChildProcess).
struct SecretService {
    SecretService() {
        keyring.start();
        keyring.process().write("sorvel-test-keyring");
        keyring.process().closeWriteChannel();
        running = waitUntil([&] {
            return buses.session()
                .interface()
                ->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))
                .value();
        });
    }
    TestHome home;
    DBusBusFixture buses;
    ChildProcess keyring{
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")}};
    bool running = false;

    static SecretService& shared() {
        static auto* service = new SecretService;
        return *service;
    }
};

class KeychainTokenStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SecretService::shared().running)
            << SecretService::shared().keyring.describe().toStdString();
    }

    template <typename Call>
    std::optional<KeychainTokenStoreError::Case> failure(Call call) {
        try {
            call();
        } catch (const KeychainTokenStoreError& error) {
            return error.kind();
        }
        return std::nullopt;
    }
};

TEST_F(KeychainTokenStoreTest, ItemsAreSavedLoadedReplacedAndDeleted) {
    SecurityKeychainTokenStore google(QStringLiteral("ru.sorvel.proto.google"),
                                      QStringLiteral("refresh-token"));
    SecurityKeychainTokenStore other(QStringLiteral("ru.sorvel.proto.google"),
                                     QStringLiteral("other-account"));
    EXPECT_EQ(google.loadRefreshToken(), std::nullopt);
    google.saveRefreshToken(QStringLiteral("первый"));
    google.saveRefreshToken(QStringLiteral("  второй  "));
    other.saveRefreshToken(QStringLiteral("чужой"));
    EXPECT_EQ(google.loadRefreshToken(), QStringLiteral("  второй  "));
    EXPECT_EQ(other.loadRefreshToken(), QStringLiteral("чужой"));

    EXPECT_EQ(failure([&] { google.saveRefreshToken(QString()); }),
              KeychainTokenStoreError::Case::emptyToken);
    EXPECT_EQ(google.loadRefreshToken(), QStringLiteral("  второй  "));

    google.deleteRefreshToken();
    google.deleteRefreshToken();
    EXPECT_EQ(google.loadRefreshToken(), std::nullopt);
    EXPECT_EQ(other.loadRefreshToken(), QStringLiteral("чужой"));
}

TEST_F(KeychainTokenStoreTest, BytesThatAreNotUTF8AreUnexpectedData) {
    SecurityKeychainTokenStore store(QStringLiteral("ru.sorvel.proto.yandex"),
                                     QStringLiteral("app-password"));
    store.saveData(QByteArray("\xff\xfe\xfd", 3));
    EXPECT_EQ(failure([&] { store.loadRefreshToken(); }), KeychainTokenStoreError::Case::unexpectedData);
}

// The calls block their caller, not an event loop nested on it: nothing queued runs meanwhile.
TEST_F(KeychainTokenStoreTest, CallsRunNoEventsOnTheCallingThread) {
    // An item of its own: the keyring outlives each case, and the first case finds its items unset.
    SecurityKeychainTokenStore store(QStringLiteral("ru.sorvel.proto.calls"),
                                     QStringLiteral("refresh-token"));
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&] { ran = true; }, Qt::QueuedConnection);
    store.saveRefreshToken(QStringLiteral("t"));
    EXPECT_EQ(store.loadRefreshToken(), QStringLiteral("t"));
    EXPECT_FALSE(ran);
    spin(std::chrono::milliseconds(20));
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace sorvel::test
