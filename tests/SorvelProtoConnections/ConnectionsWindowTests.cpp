// The connections page in the real application, installed apart on a private X server with a
// home where Codex has left its folder, signed in on the development server: settings →
// «Подключения», Codex connected into its own file and listed, then disconnected again, and the
// signed-out block of local-only work.
#include "../SorvelDevServer/InstalledAppOnDevServer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class ConnectionsWindowTest : public InstalledAppOnDevServer {
protected:
    QByteArray codexConfig() const {
        QFile file(home.path() + QStringLiteral("/.codex/config.toml"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(ConnectionsWindowTest, CodexIsConnectedFromTheSettingsAndDisconnectedAgain) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/.codex")));
    ChildProcess app(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())),
                     {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(email, password)) << journal().join('\n').toStdString();
    driver.click(QStringLiteral("nav.settings"));
    ASSERT_TRUE(
        waitUntil([&] { return driver.isShown(QStringLiteral("settingsSection.connections")); }, 10s));
    driver.click(QStringLiteral("settingsSection.connections"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("connections.onThisComputer")); }, 10s));
    EXPECT_FALSE(driver.isShown(QStringLiteral("connections.signedOut")));
    EXPECT_TRUE(driver.isShown(QStringLiteral("connections.intro")));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("connections.empty")); }, 15s))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(text(driver, QStringLiteral("connections.checked"))
                    .startsWith(QStringLiteral("проверено сегодня в ")));
    ASSERT_TRUE(driver.isShown(QStringLiteral("connections.assistant.codex")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("connections.noneFound")));

    driver.click(QStringLiteral("connections.assistant.codex.connect"));
    ASSERT_TRUE(
        waitUntil([&] { return driver.isShown(QStringLiteral("connections.assistant.codex.revoke")); }, 15s))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("connections.item.0")); }, 10s));
    EXPECT_FALSE(driver.isShown(QStringLiteral("connections.empty")));
    EXPECT_EQ(driver.property(QStringLiteral("connections.item.0"), QStringLiteral("title"))
                  .toString()
                  .section(u'·', 0, 0),
              QStringLiteral("Codex "));
    EXPECT_TRUE(codexConfig().startsWith("[mcp_servers.sorvel")) << codexConfig().toStdString();
    EXPECT_TRUE(journal().contains(
        QStringLiteral("действие · подключения: ключ выдан для codex, записан в config.toml")))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(server.console().contains(QStringLiteral("POST /v4/api/integrations/connections 201")))
        << server.console().toStdString();

    driver.click(QStringLiteral("connections.assistant.codex.revoke"));
    ASSERT_TRUE(
        waitUntil([&] { return driver.isShown(QStringLiteral("connections.assistant.codex.connect")); }, 15s))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("connections.empty")); }, 10s));
    EXPECT_EQ(codexConfig(), QByteArray());

    // Working without the server, the page asks for a sign-in, and «Войти» leads to it.
    driver.set(QStringLiteral("AuthState"), QStringLiteral("localOnly"), true);
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("connections.signedOut")); }, 10s));
    EXPECT_FALSE(driver.isShown(QStringLiteral("connections.onThisComputer")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("connections.connected")));
    driver.click(QStringLiteral("connections.signIn"));
    ASSERT_TRUE(waitUntil(
        [&] {
            return driver.property(QStringLiteral("AuthState"), QStringLiteral("phaseText")) == "signedOut";
        },
        10s));
    EXPECT_FALSE(driver.property(QStringLiteral("AuthState"), QStringLiteral("localOnly")).toBool());

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

} // namespace
} // namespace sorvel::test
