// The settings in the real executable against the identity double: the section kept across a
// restart, the account deletion refused without its password reaching the journal, signing out.

#include "WholeAppFixture.h"
#include "support/BuildTree.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

// Drives one installed copy of the application as a child process, so a test can end it and start
// it again over the same stored state. A run follows the order start, drive through m_driver,
// quit; start and quit may alternate as long as each start is closed by a quit.
class SettingsAppTest : public WholeAppTest {
protected:
    void start() {
        // The copy is installed once and its path kept, so the second start runs the same binary
        // as the first.
        if (m_binary.isEmpty()) m_binary = installCopy();
        m_app = std::make_unique<ChildProcess>(m_binary, QStringList{}, environment());
        m_app->start();
        m_driver = std::make_unique<AppDriver>(socket);
    }
    void quit() {
        m_driver->quit();
        // The child gets 20 seconds to end, and both objects are dropped only after that. An
        // ASSERT leaves this method alone, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(m_app->process().waitForFinished(20000));
        m_driver.reset();
        m_app.reset();
    }
    bool shows(const QString& name) {
        // Polls for up to 10 seconds, because the interface changes in another process some time
        // after a click.
        return waitUntil([&] { return m_driver->isShown(name); }, std::chrono::seconds(10));
    }

    QString m_binary;
    std::unique_ptr<ChildProcess> m_app;
    std::unique_ptr<AppDriver> m_driver;
};

TEST_F(SettingsAppTest, TheSectionSurvivesARestartAndTheDeletionPasswordStaysOutOfTheJournal) {
    start();
    AppDriver& driver = *m_driver;
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    driver.click(QStringLiteral("nav.settings"));
    ASSERT_TRUE(shows(QStringLiteral("settingsPage.profile")));
    EXPECT_EQ(driver.property(QStringLiteral("profile.title"), QStringLiteral("text")).toString(), "anna@example.ru");

    // A wrong password: the refusal shows under the field, which is empty again.
    const QString secret = QStringLiteral("wrong-horse-7319");
    driver.click(QStringLiteral("accountData.delete"));
    ASSERT_TRUE(shows(QStringLiteral("accountData.panel")));
    const QJsonValue echo = driver.property(QStringLiteral("accountData.password"), QStringLiteral("echoMode"));
    // The driver may report the enum as its number or its name; 2 is Qt's value for Password.
    EXPECT_TRUE(echo == QJsonValue(2) || echo == QJsonValue(QStringLiteral("Password")))
        << "the field is masked: " << QJsonDocument(QJsonArray{echo}).toJson().toStdString();
    // With nothing typed the submit button must be disabled, so an empty password cannot be sent.
    EXPECT_FALSE(driver.property(QStringLiteral("accountData.submit"), QStringLiteral("enabled")).toBool());
    driver.click(QStringLiteral("accountData.password"));
    driver.type(secret);
    driver.click(QStringLiteral("accountData.submit"));
    ASSERT_TRUE(shows(QStringLiteral("accountData.failure"))) << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("accountData.password"), QStringLiteral("text")).toString(), "");
    driver.click(QStringLiteral("accountData.keep"));
    EXPECT_FALSE(driver.isShown(QStringLiteral("accountData.panel")));
    EXPECT_FALSE(journal().join('\n').contains(secret)) << "the password is never journalled";

    driver.click(QStringLiteral("settingsSection.appearance"));
    ASSERT_TRUE(shows(QStringLiteral("settingsPage.appearance")));
    const QString shots = buildDirectory() + QStringLiteral("/test-output");
    QDir().mkpath(shots);
    const QSize size = driver.grab(shots + QStringLiteral("/settings-appearance.png"));
    // The size the driver reports is compared with the file read back, which also proves that the
    // PNG was written and can be decoded.
    EXPECT_EQ(QImage(shots + QStringLiteral("/settings-appearance.png")).size(), size);
    driver.click(QStringLiteral("settingsSection.data"));
    ASSERT_TRUE(shows(QStringLiteral("settingsPage.data")));
    ASSERT_NO_FATAL_FAILURE(quit());

    // The next start opens the settings at the data page; signing out returns to the sign-in.
    start();
    // The stored session must carry the second run past the sign-in without credentials; waiting
    // for this phase keeps the reads below from racing the start.
    ASSERT_TRUE(m_driver->waitForProperty(QStringLiteral("AuthState"), QStringLiteral("phaseText"), "working"));
    EXPECT_EQ(m_driver->property(QStringLiteral("SettingsState"), QStringLiteral("section")).toString(), "data");
    m_driver->click(QStringLiteral("nav.settings"));
    ASSERT_TRUE(shows(QStringLiteral("settingsPage.data")));
    m_driver->click(QStringLiteral("settingsSection.profile"));
    ASSERT_TRUE(shows(QStringLiteral("profile.signOut")));
    m_driver->click(QStringLiteral("profile.signOut"));
    EXPECT_TRUE(shows(QStringLiteral("signIn.form"))) << journal().join('\n').toStdString();
    // Checked again so that the restart and the sign-out are covered too.
    EXPECT_FALSE(journal().join('\n').contains(secret));
    ASSERT_NO_FATAL_FAILURE(quit());
}

} // namespace
} // namespace sorvel::test
