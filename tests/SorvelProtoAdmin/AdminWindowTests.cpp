// The admin console in the real application, installed apart on a private X server, on the
// development server that grants admin to one account: the menu's item and its keys, the column's
// sections, the overview's counts and queue rows, the users' search and the audit entries; then
// another account, whom the server refuses, on the same route.
#include "../SorvelDevServer/InstalledAppOnDevServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <functional>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

const QString other = QStringLiteral("ivan@example.ru");

class AdminWindowTest : public InstalledAppOnDevServer {
protected:
    // The grant is handed to the base fixture before any account exists, so the account registered
    // later by the test meets a server that already knows it as admin.
    AdminWindowTest()
        : InstalledAppOnDevServer({QStringLiteral("--admin"), QStringLiteral("olga@example.ru")}) {}

    // Read from the running application at each call, so waitUntil can poll it and two readings
    // can be compared.
    QString route(AppDriver& driver) { return driver.property(QStringLiteral("AppState"), QStringLiteral("route")).toString(); }
};

// One process carries the whole scenario, and the order matters: both accounts must exist before
// the overview is counted, and the refused half needs the signed-out state the granted half
// leaves.
TEST_F(AdminWindowTest, TheGrantedAccountReachesTheConsoleAndAnotherIsRefused) {
    // A fatal failure inside a helper returns only from the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    {
        // The second account is made straight through the API, with a token path of its own, and
        // the block destroys this wiring before the application starts.
        AccountWiring wiring(server.baseURL(), home.path() + QStringLiteral("/other-token"));
        const auto accepted = api::test::await(wiring.auth.registerAccount(other, password, true));
        api::test::await(wiring.auth.verifyEmail(accepted.verificationHandle,
                                                 server.waitForCode(other, QStringLiteral("sign-up"))));
    }
    ChildProcess app(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())), {},
                     environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(email, password)) << journal().join('\n').toStdString();
    // The flag is waited for before the keys are pressed: the end of this test shows that the same
    // keys do nothing for an account without the grant.
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AdminState"), QStringLiteral("isAdmin"), true, 15s))
        << server.console().toStdString();

    // The Window menu item's keys open the console.
    driver.key(QStringLiteral("Ctrl+Alt+Shift+A"));
    ASSERT_TRUE(waitUntil([&] { return route(driver) == QStringLiteral("admin"); }, 10s));
    // The route and the column are waited for separately, since a changed route name does not yet
    // prove that the view is on the screen.
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("adminColumn")); }, 10s));
    for (const char* section : {"overview", "plans", "models", "transcription", "prompts", "users", "audit"})
        EXPECT_TRUE(driver.isShown(QStringLiteral("adminSection.") + QLatin1String(section))) << section;
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("adminOverview.Всего.value")); }, 10s));
    // Two is the fixture's account plus the one registered above through the API. Only the first
    // value is waited for; the others are read at once after it.
    EXPECT_EQ(text(driver, QStringLiteral("adminOverview.Всего.value")), QStringLiteral("2"));
    EXPECT_EQ(text(driver, QStringLiteral("adminOverview.Из них служебных.value")), QStringLiteral("1"));
    EXPECT_EQ(text(driver, QStringLiteral("adminOverview.В очереди.value")), QStringLiteral("0"));
    EXPECT_TRUE(driver.isShown(QStringLiteral("adminOverview.Mac mini воркер")));
    EXPECT_TRUE(driver.isShown(QStringLiteral("adminOverview.Redis")));
    // The pictures go to the build directory, not the test's home; mkpath also succeeds when the
    // directory is already there.
    const QString shots = buildDirectory() + QStringLiteral("/test-output");
    QDir().mkpath(shots);

    // The screens of built-in content, each shown without a warning from its view.
    const std::pair<const char*, const char*> screens[] = {
        {"plans", "adminPlans"}, {"models", "adminModels"}, {"transcription", "adminTranscription"}, {"prompts", "adminPrompts"}};
    // Each pair ties a section's name to its screen: "plans" clicks adminSection.plans, waits for
    // adminPlans and saves admin-plans.png. Warnings are looked for only after the exit, so every
    // screen has to be opened here.
    for (const auto& [section, screen] : screens) {
        driver.click(QStringLiteral("adminSection.") + QLatin1String(section));
        ASSERT_TRUE(waitUntil([&] { return driver.isShown(QLatin1String(screen)); }, 10s)) << section;
        driver.grab(shots + QStringLiteral("/admin-") + QLatin1String(section) + QStringLiteral(".png"));
    }
    // Relies on "prompts" being the last pair of the table, which leaves its screen open after the
    // loop.
    EXPECT_TRUE(driver.isShown(QStringLiteral("adminPrompts.row.share.public")));

    // Users: both accounts; the search narrows the list on the screen.
    driver.click(QStringLiteral("adminSection.users"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("adminUsers")); }, 10s));
    EXPECT_EQ(driver.property(QStringLiteral("AdminState"), QStringLiteral("userRows")).toArray().size(), 2);
    driver.click(QStringLiteral("adminUsers.search.field"));
    driver.type(QStringLiteral("ИВАН"));
    // Waits until the typed text has reached the state, so the empty list checked next belongs to
    // this search. The Cyrillic text matches neither account, whose addresses are in Latin
    // letters.
    ASSERT_TRUE(waitUntil([&] { return driver.property(QStringLiteral("AdminState"), QStringLiteral("userQuery")) == "ИВАН"; }, 10s));
    EXPECT_TRUE(driver.isShown(QStringLiteral("adminEmpty")));
    // Without clearing, the next typing would be added to the old search text. The click that
    // follows puts the typing back into the field.
    driver.set(QStringLiteral("adminUsers.search.field"), QStringLiteral("text"), QString());
    driver.click(QStringLiteral("adminUsers.search.field"));
    driver.type(QStringLiteral("ivan"));
    // Waiting for exactly one row also guards the next check, which reads element 0 of the array.
    ASSERT_TRUE(waitUntil([&] { return driver.property(QStringLiteral("AdminState"), QStringLiteral("userRows")).toArray().size() == 1; }, 10s));
    EXPECT_EQ(driver.property(QStringLiteral("AdminState"), QStringLiteral("userRows")).toArray()[0].toObject().value("email"),
              other);
    driver.grab(shots + QStringLiteral("/admin-users.png"));

    // Audit: what the server saw, the grant first of all.
    driver.click(QStringLiteral("adminSection.audit"));
    // Waits for a row, not just the screen, so an empty audit list would not pass.
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("adminAudit.row.1")); }, 10s));
    driver.click(QStringLiteral("adminSection.overview"));
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("adminOverview.Redis")); }, 10s));
    driver.grab(shots + QStringLiteral("/admin-overview.png"));

    // Another account: the server refuses, the item's keys do nothing, the route says why.
    driver.invoke(QStringLiteral("AuthState"), QStringLiteral("signOut"));
    // The flag must fall with the sign-out, before the second account signs in; otherwise the
    // first account's grant could be taken for the second's.
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AdminState"), QStringLiteral("isAdmin"), false, 10s));
    ASSERT_TRUE(driver.signIn(other, password)) << journal().join('\n').toStdString();
    // The refusal must have arrived before the keys are tried, or their having no effect could
    // merely mean that the answer is still awaited.
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AdminState"), QStringLiteral("phase"), QStringLiteral("denied"), 15s));
    // The route is kept and compared, so the check does not depend on which screen opens after a
    // sign-in.
    const QString before = route(driver);
    driver.key(QStringLiteral("Ctrl+Alt+Shift+A"));
    EXPECT_EQ(route(driver), before);
    // Opens the route directly, past the menu item, to reach the screen that explains the refusal.
    driver.invoke(QStringLiteral("AppState"), QStringLiteral("show"), {QStringLiteral("admin")});
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("adminEmpty.title")); }, 10s));
    EXPECT_EQ(text(driver, QStringLiteral("adminEmpty.title")), QStringLiteral("Сервер не дал доступ"));
    EXPECT_FALSE(driver.isShown(QStringLiteral("adminAudit")));

    driver.quit();
    // Standard error is complete and the exit code valid only once the process has finished.
    ASSERT_TRUE(app.process().waitForFinished(20000));
    const QString output = QString::fromUtf8(app.process().readAllStandardError());
    // QML warnings name their file and line. The two texts are looked for over the whole output,
    // not within one line.
    EXPECT_FALSE(output.contains(QStringLiteral("Admin")) && output.contains(QStringLiteral(".qml:")))
        << output.toStdString();
    EXPECT_EQ(app.process().exitCode(), 0);
}

// Uses the base's default constructor, so no account is granted admin and the one registered is
// refused.
class RefusedAdminWindowTest : public InstalledAppOnDevServer {
protected:
    // Counts request lines over the server's whole console. The server outlives each launch, so
    // the number adds up across runs: 1 after the first, 2 after the second.
    int overviews() { return int(server.console().count(QStringLiteral("GET /v4/api/admin/overview"))); }
    // Each call starts a new process in the same home, which is how the second run finds the first
    // one's session. A fatal assertion inside `steps` leaves only the lambda, so the application
    // is still told to quit and waited for.
    void launchAndQuit(const std::function<void(AppDriver&)>& steps) {
        ChildProcess app(installCopy(home.path() + QStringLiteral("/opt/sorvel"), infoNaming(server.baseURL())), {},
                         environment());
        app.start();
        AppDriver driver(socket);
        steps(driver);
        driver.quit();
        ASSERT_TRUE(app.process().waitForFinished(20000));
    }
};

// Fault mended: an account the server refused is not asked for the admin overview again at every
// start; a new sign-in asks again.
TEST_F(RefusedAdminWindowTest, ARefusedAccountIsAskedAgainOnlyWhenItSignsInAgain) {
    ASSERT_NO_FATAL_FAILURE(registerAccount());
    launchAndQuit([&](AppDriver& driver) {
        ASSERT_TRUE(driver.signIn(email, password)) << journal().join('\n').toStdString();
        ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AdminState"), QStringLiteral("phase"), QStringLiteral("denied"), 15s));
    });
    // Counted after the application has exited, so no late request of that run can be missed.
    EXPECT_EQ(overviews(), 1) << server.console().toStdString();

    // The next start keeps the session: the refusal stands without a request.
    launchAndQuit([&](AppDriver& driver) {
        ASSERT_TRUE(driver.passLaunch());
        ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AuthState"), QStringLiteral("phaseText"), "working", 15s));
        ASSERT_TRUE(driver.waitForProperty(QStringLiteral("AdminState"), QStringLiteral("phase"), QStringLiteral("denied"), 15s));
        EXPECT_FALSE(driver.property(QStringLiteral("AdminState"), QStringLiteral("isAdmin")).toBool());
        // The journal line shows that the request was left out by decision; without it, "denied"
        // could also come from a fresh answer.
        EXPECT_TRUE(waitUntil([&] {
            return journal().contains(QStringLiteral("состояние · админка: сервер уже отказал этому входу - не спрашиваю"));
        }));
        // Signing in again asks the server once more.
        driver.invoke(QStringLiteral("AuthState"), QStringLiteral("signOut"));
        ASSERT_TRUE(driver.signIn(email, password)) << journal().join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return overviews() == 2; }, 15s)) << server.console().toStdString();
    });
    // One from the first sign-in, none from the second start, one from the new sign-in.
    EXPECT_EQ(overviews(), 2) << server.console().toStdString();
}

} // namespace
} // namespace sorvel::test
