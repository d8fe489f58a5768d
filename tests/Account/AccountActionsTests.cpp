#include "Account/AccountActions.h"
#include "AccountTestSupport.h"
#include "Diagnostics/ProblemReport.h"
#include "Shell/ProtoApp.h"

#include <QDesktopServices>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::AccountActions;

// Takes what the desktop would have opened.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    OpenedLinks() {
        for (const char* scheme : {"https", "http", "mailto", "tg", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~OpenedLinks() override {
        for (const char* scheme : {"https", "http", "mailto", "tg", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

TEST(AccountLinksTest, OnlySecureWebLinksAndMailAddressesOpen) {
    const struct {
        QString text;
        bool web;
        bool mail;
    } cases[] = {
        {QStringLiteral("https://t.me/sorvel_support"), true, false},
        {QStringLiteral("  https://sorvel.ru/help/ "), true, false},
        {QStringLiteral("http://sorvel.ru/help/"), false, false},
        {QStringLiteral("https:///nohost"), false, false},
        {QStringLiteral("https://user:secret@sorvel.ru/"), false, false},
        {QStringLiteral("file:///etc/passwd"), false, false},
        {QStringLiteral("javascript:alert(1)"), false, false},
        {QStringLiteral("tg://resolve?domain=sorvel"), false, false},
        {QString(), false, false},
        {QStringLiteral("не адрес"), false, false},
        {QStringLiteral("mailto:support@sorvel.ru"), false, true},
        {QStringLiteral("mailto:support"), false, false},
        {QStringLiteral("mailto:@sorvel.ru"), false, false},
        {QStringLiteral("mailto:a@b@sorvel.ru"), false, false},
        {QStringLiteral("support@sorvel.ru"), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountActions::webLink(c.text).has_value(), c.web) << c.text.toStdString();
        EXPECT_EQ(AccountActions::mailLink(c.text).has_value(), c.mail) << c.text.toStdString();
    }
}

TEST(AccountLinksTest, WebsitePagesLieOnTheConfiguredBase) {
    const struct {
        QString base;
        std::optional<QString> page;
    } cases[] = {
        {QStringLiteral("https://sorvel.ru"), QStringLiteral("https://sorvel.ru/reset-password/")},
        {QStringLiteral("https://sorvel.ru/"), QStringLiteral("https://sorvel.ru/reset-password/")},
        {QStringLiteral("https://example.org/ru/"), QStringLiteral("https://example.org/ru/reset-password/")},
        {QStringLiteral("http://sorvel.ru"), std::nullopt},
        {QStringLiteral("https://sorvel.ru/?a=b"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<QUrl> page =
            AccountActions::websitePage(c.base, QStringLiteral("/reset-password/"));
        EXPECT_EQ(page ? std::optional(page->toString()) : std::nullopt, c.page) << c.base.toStdString();
    }
}

TEST(AccountLinksTest, AContactOpensItsLinkOnlyWhenItIsOneOfItsKind) {
    OpenedLinks opened;
    AccountActions& actions = AccountActions::shared();
    actions.setInfo(QVariantMap{
        {QStringLiteral("SorvelSupportTelegramURL"), QStringLiteral("https://t.me/sorvel_support")},
        {QStringLiteral("SorvelSupportEmailURL"), QStringLiteral("https://sorvel.ru/mail")},
        {QStringLiteral("SorvelNewsChannelURL"), QStringLiteral("mailto:news@sorvel.ru")},
        {QStringLiteral("SorvelHelpURL"), QStringLiteral("не адрес")},
        {QStringLiteral("SorvelWebsiteURL"), QStringLiteral("https://sorvel.ru")},
    });
    const QList<AccountActions::Contact> rows = actions.contactList();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].title, QStringLiteral("Написать в Телеграм"));
    EXPECT_EQ(rows[3].icon, QStringLiteral("questionmark.circle"));

    EXPECT_TRUE(actions.openContact(0));
    EXPECT_FALSE(actions.openContact(1)) << "the e-mail row opens mail links only";
    EXPECT_FALSE(actions.openContact(2)) << "the other rows open https only";
    EXPECT_FALSE(actions.openContact(3));
    EXPECT_FALSE(actions.openContact(4));
    EXPECT_TRUE(actions.openPage(QStringLiteral("/legal/oferta/")));
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl(QStringLiteral("https://t.me/sorvel_support")),
                                        QUrl(QStringLiteral("https://sorvel.ru/legal/oferta/"))}));
    actions.setInfo(std::nullopt);
}

class AccountActionsTest : public HomeTest {
protected:
    void TearDown() override { proto::AccountHooks::shared() = {}; }
};

TEST_F(AccountActionsTest, TheProblemRowClearsTheLastResultOpensTheCardAndTaps) {
    // The card is the diagnostics' own: the application's hooks open it.
    proto::ProtoApp::fillHooks();
    proto::ProblemReport& report = proto::ProblemReport::shared();
    report.setResult(QStringLiteral("Отчёт № 1234 отправлен"));
    QStringList steps;
    // The shared objects outlive the test: its connections go with `listening`, before `steps`.
    QObject listening;
    QObject::connect(&report, &proto::ProblemReport::resultChanged, &listening,
                     [&] { steps.append(QStringLiteral("result")); });
    QObject::connect(&report, &proto::ProblemReport::openChanged, &listening,
                     [&] { steps.append(QStringLiteral("open")); });
    proto::AccountHooks::shared().tapSound = [&](const QString& sound) { steps.append(sound); };
    AccountActions::shared().reportProblem();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("result"), QStringLiteral("open"),
                                  QStringLiteral("timeline_day_open")}));
    EXPECT_TRUE(report.open());
    EXPECT_TRUE(report.result().isEmpty());
}

TEST_F(AccountActionsTest, NeedingAnAccountLeavesLocalWorkForTheSignInScreen) {
    proto::AuthState& state = proto::AuthState::shared();
    state.setLocalOnly(true);
    state.setPhase(proto::AppPhase::working());
    QStringList steps;
    QObject listening;
    QObject::connect(&state, &proto::AuthState::localOnlyChanged, &listening,
                     [&] { steps.append(state.localOnly() ? "local" : "account"); });
    QObject::connect(&state, &proto::AuthState::phaseChanged, &listening,
                     [&] { steps.append(state.phaseText()); });
    AccountActions::shared().requireAccount();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("account"), QStringLiteral("signedOut")}));
}

} // namespace
} // namespace sorvel::test

#include "AccountActionsTests.moc"
