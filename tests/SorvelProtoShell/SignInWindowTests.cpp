// The account screens in the real window: the waiting screen, the form, the code step and the
// deletion step, against the identity double, as a user goes through them.

#include "WholeAppFixture.h"
#include "support/BuildTree.h"

#include <QFileInfo>
#include <QImage>

namespace sorvel::test {
namespace {

class SignInWindowTest : public WholeAppTest {
protected:
    void start() {
        if (m_binary.isEmpty()) m_binary = installCopy();
        m_app = std::make_unique<ChildProcess>(m_binary, QStringList{}, environment());
        m_app->start();
        m_driver = std::make_unique<AppDriver>(socket);
        // This desktop has no sound server: a later start shows what it lacks at once.
        m_driver->continueWithoutPermissions();
    }

    void quit() {
        m_driver->quit();
        ASSERT_TRUE(m_app->process().waitForFinished(20000));
        EXPECT_EQ(m_app->process().exitCode(), 0);
        m_driver.reset();
        m_app.reset();
    }

    // Past the journal consent of a first start, up to the form with its e-mail field focused.
    void reachForm() {
        AppDriver& driver = *m_driver;
        ASSERT_TRUE(driver.isShown(QStringLiteral("consentLayer")));
        driver.click(QStringLiteral("agreement"));
        driver.click(QStringLiteral("start"));
        ASSERT_TRUE(driver.waitForProperty(QStringLiteral("ConsentState"), QStringLiteral("given"), true));
        driver.continueWithoutPermissions();
        ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("signIn.form")); },
                              std::chrono::seconds(10)))
            << journal().join('\n').toStdString();
        EXPECT_TRUE(
            driver.property(QStringLiteral("signIn.email.entry"), QStringLiteral("activeFocus")).toBool())
            << "the form focuses the e-mail field";
    }

    void fill(const QString& email, const QString& password) {
        AppDriver& driver = *m_driver;
        driver.type(email);
        driver.click(QStringLiteral("signIn.password"));
        driver.type(password);
        driver.click(QStringLiteral("signIn.agreed"));
    }

    bool shows(const QString& name) {
        return waitUntil([&] { return m_driver->isShown(name); }, std::chrono::seconds(10));
    }

    bool works() {
        return m_driver->waitForProperty(QStringLiteral("AuthState"), QStringLiteral("phaseText"),
                                         "working") &&
               shows(QStringLiteral("protoRoot"));
    }

    QString m_binary;
    std::unique_ptr<ChildProcess> m_app;
    std::unique_ptr<AppDriver> m_driver;
};

TEST_F(SignInWindowTest, ARegistrationConfirmsItsCodeOnceAndTheNextLaunchNeedsNoSignIn) {
    start();
    ASSERT_NO_FATAL_FAILURE(reachForm());
    m_driver->click(QStringLiteral("signIn.signUp"));
    fill(QStringLiteral("new@example.ru"), QStringLiteral("correct-horse"));
    m_driver->key(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("signIn.codeStep"))) << journal().join('\n').toStdString();
    EXPECT_TRUE(m_driver->isShown(QStringLiteral("signIn.codeHint")))
        << "a registration warns that an existing address gets no code";
    EXPECT_TRUE(m_driver->property(QStringLiteral("signIn.code"), QStringLiteral("activeFocus")).toBool());

    m_driver->type(QString::fromLatin1(IdentityServerDouble::verificationCode));
    ASSERT_TRUE(works()) << journal().join('\n').toStdString();
    EXPECT_EQ(identity.countOf("/auth/verify-email"), 1) << "the sixth character sends the code once";
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · аккаунт: почта подтверждена кодом")))
        << journal().join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Sorvel/Auth/session-token")));
    ASSERT_NO_FATAL_FAILURE(quit());

    // The stored session is checked behind the waiting screen and leads straight to the window.
    identity.setRefreshDelay(std::chrono::milliseconds(1500));
    start();
    EXPECT_TRUE(shows(QStringLiteral("checkingScreen")));
    ASSERT_TRUE(works()) << journal().join('\n').toStdString();
    EXPECT_EQ(identity.countOf("/auth/login"), 0);
    ASSERT_NO_FATAL_FAILURE(quit());
}

// Fault mended: a second account signed up on this computer found the first one's records, notes,
// tasks and voices, and no screen had said so. The sign-in form says it in either mode, and the
// sign-out row says who sees them next.
TEST_F(SignInWindowTest, TheFormAndTheSignOutSayWhatTheNextAccountSees) {
    const QString shared = QStringLiteral("Записи с расшифровками и саммари, заметки, задачи и голоса на этом компьютере "
                                          "общие: их видит любой аккаунт, который входит здесь.");
    start();
    ASSERT_NO_FATAL_FAILURE(reachForm());
    AppDriver& driver = *m_driver;
    for (const char* tab : {"signIn.signUp", "signIn.signInTab"}) {
        SCOPED_TRACE(tab);
        driver.click(QLatin1String(tab));
        EXPECT_TRUE(shows(QStringLiteral("signIn.shared")));
        EXPECT_EQ(driver.property(QStringLiteral("signIn.shared"), QStringLiteral("text")).toString(), shared);
    }
    fill(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse"));
    driver.click(QStringLiteral("signIn.submit"));
    ASSERT_TRUE(works()) << journal().join('\n').toStdString();
    driver.click(QStringLiteral("nav.settings"));
    driver.click(QStringLiteral("settingsSection.profile"));
    ASSERT_TRUE(shows(QStringLiteral("profile.signOutRow.second")));
    EXPECT_EQ(driver.property(QStringLiteral("profile.signOutRow.second"), QStringLiteral("text")).toString(),
              QStringLiteral("Записи останутся на компьютере после выхода. Их вместе с заметками, задачами и "
                             "голосами увидит тот, кто войдёт здесь следующим."));
    driver.click(QStringLiteral("profile.signOut"));
    ASSERT_TRUE(shows(QStringLiteral("signIn.form")));
    EXPECT_TRUE(driver.isShown(QStringLiteral("signIn.shared")));
    ASSERT_NO_FATAL_FAILURE(quit());
}

TEST_F(SignInWindowTest, AWrongPasswordShowsTheFailureBoxOnTheForm) {
    start();
    ASSERT_NO_FATAL_FAILURE(reachForm());
    fill(QStringLiteral("anna@example.ru"), QStringLiteral("wrong-horse"));
    m_driver->click(QStringLiteral("signIn.remember"));
    m_driver->click(QStringLiteral("signIn.submit"));
    ASSERT_TRUE(shows(QStringLiteral("signIn.failure"))) << journal().join('\n').toStdString();
    // The move to the failed phase keeps the screen, and with it the toggles.
    EXPECT_EQ(m_driver->property(QStringLiteral("signIn.remember.mark"), QStringLiteral("on")), false);
    EXPECT_EQ(m_driver->property(QStringLiteral("signIn.failure.text"), QStringLiteral("text")),
              "Не подошла почта или пароль. Проверь раскладку.");
    EXPECT_TRUE(m_driver->isShown(QStringLiteral("signIn.form")));

    // The form as the X server draws it, kept in the build tree for whoever looks.
    const QString shots = buildDirectory() + QStringLiteral("/test-output");
    QDir().mkpath(shots);
    const QString shot = shots + QStringLiteral("/sign-in-failure.png");
    const QSize size = m_driver->grab(shot);
    EXPECT_EQ(QImage(shot).size(), size);
    ASSERT_NO_FATAL_FAILURE(quit());
}

// Faults mended: the form was centred on its whole height, so the tabs and the fields moved under
// the pointer when the other tab had a longer subtitle or no remember toggle, and when the failure
// box appeared; and a computer no account had ever worked on greeted its first user "С
// возвращением". Now the fields stay put, the first greeting is a welcome, and a returning one
// comes after an account has worked here.
TEST_F(SignInWindowTest, TheFormStaysUnderThePointerAndGreetsANewUserAsNew) {
    start();
    ASSERT_NO_FATAL_FAILURE(reachForm());
    AppDriver& driver = *m_driver;
    EXPECT_EQ(driver.property(QStringLiteral("signIn.title"), QStringLiteral("text")), "Добро пожаловать");
    const QStringList steady = {QStringLiteral("signIn.signInTab"), QStringLiteral("signIn.email"),
                                QStringLiteral("signIn.password"), QStringLiteral("signIn.agreed")};
    const auto places = [&](const QStringList& names) {
        QList<double> ys;
        for (const QString& name : names) ys.append(driver.find(name).value(QStringLiteral("y")).toDouble());
        return ys;
    };
    const QList<double> before = places(steady);
    const double submit = driver.find(QStringLiteral("signIn.submit")).value(QStringLiteral("y")).toDouble();

    driver.click(QStringLiteral("signIn.signUp"));
    ASSERT_TRUE(waitUntil([&] { return driver.property(QStringLiteral("signIn.title"), QStringLiteral("text")) == "Регистрация"; }));
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(places(steady), before) << "switching to the registration";
    EXPECT_EQ(driver.find(QStringLiteral("signIn.submit")).value(QStringLiteral("y")).toDouble(), submit);
    driver.click(QStringLiteral("signIn.signInTab"));
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(places(steady), before) << "and back";

    driver.click(QStringLiteral("signIn.email"));
    fill(QStringLiteral("anna@example.ru"), QStringLiteral("wrong-horse"));
    driver.click(QStringLiteral("signIn.submit"));
    ASSERT_TRUE(shows(QStringLiteral("signIn.failure"))) << journal().join('\n').toStdString();
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(places(steady), before) << "the failure box grows downwards";

    driver.set(QStringLiteral("AuthState"), QStringLiteral("password"), QStringLiteral("correct-horse"));
    driver.click(QStringLiteral("signIn.submit"));
    ASSERT_TRUE(works()) << journal().join('\n').toStdString();
    driver.invoke(QStringLiteral("AuthState"), QStringLiteral("signOut"));
    ASSERT_TRUE(shows(QStringLiteral("signIn.form")));
    EXPECT_EQ(driver.property(QStringLiteral("signIn.title"), QStringLiteral("text")), "С возвращением");
    ASSERT_NO_FATAL_FAILURE(quit());
}

// Fault mended: the failure box came between the fields and the main button, so a refused
// registration pushed «Создать аккаунт» down from under the pointer that had pressed it (48 px,
// and for as long as the box stays, which is until the next try). The box comes under the button:
// the button, the fields and the tabs stay where they were, in either mode.
TEST_F(SignInWindowTest, ARefusedRegistrationLeavesItsButtonUnderThePointer) {
    start();
    ASSERT_NO_FATAL_FAILURE(reachForm());
    AppDriver& driver = *m_driver;
    const auto y = [&](const QString& name) {
        return driver.find(name).value(QStringLiteral("y")).toDouble();
    };
    driver.click(QStringLiteral("signIn.signUp"));
    ASSERT_TRUE(waitUntil([&] {
        return driver.property(QStringLiteral("signIn.title"), QStringLiteral("text")) == "Регистрация";
    }));
    driver.click(QStringLiteral("signIn.email"));
    fill(QStringLiteral("new@example.ru"), QStringLiteral("short"));
    spin(std::chrono::milliseconds(200));
    const QStringList steady = {QStringLiteral("signIn.submit"), QStringLiteral("signIn.password"),
                                QStringLiteral("signIn.signUp")};
    QList<double> before;
    for (const QString& name : steady)
        before.append(y(name));

    driver.click(QStringLiteral("signIn.submit"));
    ASSERT_TRUE(shows(QStringLiteral("signIn.failure"))) << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("signIn.failure.text"), QStringLiteral("text")),
              "Пароль короче восьми знаков - добавь ещё");
    spin(std::chrono::milliseconds(200));
    for (int i = 0; i < steady.size(); ++i)
        EXPECT_EQ(y(steady[i]), before[i]) << steady[i].toStdString();
    EXPECT_GT(y(QStringLiteral("signIn.failure")), y(QStringLiteral("signIn.submit")));

    // The password made long enough, the same press goes on to the code step.
    driver.click(QStringLiteral("signIn.password"));
    driver.type(QStringLiteral("-and-long-enough"));
    driver.click(QStringLiteral("signIn.submit"));
    EXPECT_TRUE(shows(QStringLiteral("signIn.codeStep"))) << journal().join('\n').toStdString();
    ASSERT_NO_FATAL_FAILURE(quit());
}

TEST_F(SignInWindowTest, AnAccountPendingDeletionIsCancelledWithItsCodeAndOpens) {
    IdentityServerDouble::Account account;
    account.deletionPending = true;
    identity.setAccount(account);
    start();
    ASSERT_NO_FATAL_FAILURE(reachForm());
    fill(account.email, account.password);
    m_driver->click(QStringLiteral("signIn.submit"));
    ASSERT_TRUE(shows(QStringLiteral("signIn.deletionStep"))) << journal().join('\n').toStdString();
    EXPECT_TRUE(m_driver->property(QStringLiteral("signIn.deletionText"), QStringLiteral("text"))
                    .toString()
                    .startsWith(QStringLiteral("Аккаунт удаляется - сервер очистит его ")));
    m_driver->click(QStringLiteral("signIn.deletionCode"));
    m_driver->type(QString::fromLatin1(IdentityServerDouble::cancelCode));
    ASSERT_TRUE(works()) << journal().join('\n').toStdString();
    EXPECT_EQ(identity.countOf("/auth/deletion/cancel"), 1);
    ASSERT_NO_FATAL_FAILURE(quit());
}

} // namespace
} // namespace sorvel::test
