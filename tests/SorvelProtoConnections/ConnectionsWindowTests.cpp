// The connections page in the real application, installed apart on a private X server with a
// home where Codex has left its folder, signed in on the development server: settings →
// «Подключения», Codex connected into its own file and listed, then disconnected again, the
// signed-out block of local-only work, and Claude Code's file planted as what no settings file is.
#include "../SorvelDevServer/InstalledAppOnDevServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class ConnectionsWindowTest : public InstalledAppOnDevServer {
protected:
    QByteArray codexConfig() const {
        QFile file(home.path() + QStringLiteral("/.codex/config.toml"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Signed in, settings → «Подключения», the assistants of this computer listed.
    void openConnectionsPage(AppDriver& driver) {
        ASSERT_TRUE(driver.signIn(email, password)) << journal().join('\n').toStdString();
        driver.click(QStringLiteral("nav.settings"));
        ASSERT_TRUE(
            waitUntil([&] { return driver.isShown(QStringLiteral("settingsSection.connections")); }, 10s));
        driver.click(QStringLiteral("settingsSection.connections"));
        ASSERT_TRUE(
            waitUntil([&] { return driver.isShown(QStringLiteral("connections.onThisComputer")); }, 10s));
    }
};

TEST_F(ConnectionsWindowTest, CodexIsConnectedFromTheSettingsAndDisconnectedAgain) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/.codex")));
    ChildProcess app(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())),
                     {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_NO_FATAL_FAILURE(openConnectionsPage(driver));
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
    // The entry leaves the file off the main thread, before the disconnection is told.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !journal()
                        .filter(QStringLiteral("действие · подключения: отключён помощник key:codex"))
                        .isEmpty();
        },
        10s))
        << journal().join('\n').toStdString();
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

// A pipe, a device and a file nested too deep at ~/.claude.json: each refused with its reason in
// the notice and the journal, the new key withdrawn, the file as it was, and the window answering
// all the while (the edit runs off the main thread and never waits on the file).
TEST_F(ConnectionsWindowTest, AClaudeCodeFileThatIsNoSettingsFileIsRefusedWhileTheWindowAnswers) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    const QString path = home.path() + QStringLiteral("/.claude.json");
    const QByteArray deep =
        "{\"mcpServers\": {\"old\": " + QByteArray(200000, '[') + QByteArray(200000, ']') + "}}";
    const struct {
        const char* what;
        std::function<bool()> plant;
        const char* reason;
    } cases[] = {
        {"a pipe nobody writes to", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         "это не обычный файл"},
        {"a link to an endless device", [&] { return QFile::link(QStringLiteral("/dev/zero"), path); },
         "это не обычный файл"},
        {"brackets nested two hundred thousand deep",
         [&] {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.write(deep) == deep.size();
         },
         "вложенность глубже 512 уровней"},
    };
    // Claude Code counts as installed by its file, so the first one is there from the start.
    ASSERT_TRUE(cases[0].plant());
    ChildProcess app(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())),
                     {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_NO_FATAL_FAILURE(openConnectionsPage(driver));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("connections.empty")); }, 15s))
        << journal().join('\n').toStdString();
    const QString connect = QStringLiteral("connections.assistant.claude-code.connect");
    ASSERT_TRUE(driver.isShown(connect));

    int withdrawn = 0;
    bool first = true;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        if (!first) {
            QFile::remove(path);
            ASSERT_TRUE(item.plant());
        }
        first = false;
        const QFileInfo before(path);
        driver.click(connect);
        const QString failure =
            QStringLiteral(
                "ОТКАЗ · подключения: claude-code не подключился - файл .claude.json не читается: ") +
            QString::fromUtf8(item.reason);
        ASSERT_TRUE(waitUntil([&] { return journal().contains(failure); }, 20s))
            << journal().join('\n').toStdString();
        EXPECT_TRUE(
            journal().contains(QStringLiteral("плашка · Не удалось подключить Claude Code: файл .claude.json "
                                              "не читается: ") +
                               QString::fromUtf8(item.reason)))
            << journal().join('\n').toStdString();
        // The row is back to «Подключить»: the window took the outcome and answers.
        EXPECT_TRUE(waitUntil([&] { return driver.isShown(connect); }, 10s));
        EXPECT_FALSE(driver.isShown(QStringLiteral("connections.item.0")));
        ++withdrawn;
        EXPECT_TRUE(waitUntil(
            [&] {
                return server.console().count(QStringLiteral("DELETE /v4/api/integrations/connections/")) >=
                       withdrawn;
            },
            10s))
            << server.console().toStdString();
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.lastModified(), before.lastModified());
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".sorvel-backup")));
    }

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

} // namespace
} // namespace sorvel::test
