#pragma once

// The real application installed apart, on a private X server, with an account made on the
// development server as the sign-in screen would: the fixture of the window tests of the features
// that talk to the server.
#include "../Account/AccountTestSupport.h"
#include "DevServerProcess.h"
#include "support/AppDriver.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/InstallCopy.h"
#include "support/XvfbDisplay.h"

#include <QDir>
#include <optional>

namespace sorvel::test {

class InstalledAppOnDevServer : public HomeTest {
protected:
    InstalledAppOnDevServer() = default;
    // The server started with these arguments too (an --admin grant).
    explicit InstalledAppOnDevServer(QStringList serverArguments)
        : server(home.path() + QStringLiteral("/dev-server"), std::move(serverArguments)) {}

    void SetUp() override { server.start(); }

    [[nodiscard]] QProcessEnvironment environment() const {
        EXPECT_TRUE(QDir().mkpath(home.runtimeDir()));
        return drivenEnvironment(display.display(), socket);
    }

    // An account made through the server's sign-up steps, as the sign-in screen would.
    void registerAccount() {
        AccountWiring wiring(server.baseURL(), home.path() + QStringLiteral("/registration-token"));
        const auto accepted = api::test::await(wiring.auth.registerAccount(email, password, true));
        api::test::await(wiring.auth.verifyEmail(accepted.verificationHandle,
                                                 server.waitForCode(email, QStringLiteral("sign-up"))));
    }

    // The application installed apart, started on the server and signed in as the account; it
    // runs until the test quits it or ends. Nothing when the sign-in did not reach the window.
    AppDriver* startSignedIn() {
        m_app.emplace(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())),
                      QStringList{}, environment());
        m_app->start();
        m_driver.emplace(socket);
        return m_driver->signIn(email, password) ? &*m_driver : nullptr;
    }
    // Quits the started application and waits for it to end.
    void quitApp() {
        m_driver->quit();
        EXPECT_TRUE(m_app->process().waitForFinished(20000));
    }

    [[nodiscard]] QStringList journal() const {
        return withoutTimes(readLines(home.stateHome() + QStringLiteral("/SorvelProto/Logs/actions.log")));
    }

    static QString text(AppDriver& driver, const QString& name) {
        return driver.property(name, QStringLiteral("text")).toString();
    }

    const QString email = QStringLiteral("olga@example.ru");
    const QString password = QStringLiteral("long-enough-2");
    DevServerProcess server{home.path() + QStringLiteral("/dev-server")};
    XvfbDisplay display;
    const QString socket = home.runtimeDir() + QStringLiteral("/driver");

private:
    std::optional<ChildProcess> m_app;
    std::optional<AppDriver> m_driver;
};

} // namespace sorvel::test
