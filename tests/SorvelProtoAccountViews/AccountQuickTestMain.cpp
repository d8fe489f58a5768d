#include "../Account/AccountTestSupport.h"
#include "Account/AccountActions.h"
#include "Account/Limits.h"
#include "Diagnostics/ProblemReport.h"
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "support/QuickTestRun.h"

#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtPlugin>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)

namespace sorvel::test {

// The account views' outside world for the QML tests: the identity double the real account state
// talks to, the usage windows, the taps played and the links handed to the desktop.
class AccountProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList taps MEMBER taps NOTIFY changed)
    Q_PROPERTY(QStringList opened MEMBER opened NOTIFY changed)

public:
    AccountProbe() {
        for (const char* scheme : {"https", "http", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }

    ~AccountProbe() override {
        for (const char* scheme : {"https", "http", "mailto"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    QStringList taps;
    QStringList opened;

    // A fresh double for every test, so its request counts are the test's own.
    void serve() {
        m_wiring.reset();
        m_server = std::make_unique<IdentityServerDouble>();
        m_wiring =
            std::make_unique<AccountWiring>(m_server->baseURL(), m_home.path() + QStringLiteral("/token"));
        m_wiring->install();
    }

    void start() {
        serve();
        // The problem row opens the diagnostics' card, as the application wires it.
        proto::AccountHooks::shared().openProblemReport = [] { proto::ProblemReport::shared().openFresh(); };
        proto::AccountHooks::shared().tapSound = [this](const QString& sound) {
            taps.append(sound);
            Q_EMIT changed();
        };
        proto::AccountActions::shared().setInfo(QVariantMap{
            {QStringLiteral("SorvelWebsiteURL"), QStringLiteral("https://sorvel.ru")},
            {QStringLiteral("SorvelSupportTelegramURL"), QStringLiteral("https://t.me/sorvel_support")},
            {QStringLiteral("SorvelSupportEmailURL"), QStringLiteral("mailto:support@sorvel.ru")},
            {QStringLiteral("SorvelNewsChannelURL"), QStringLiteral("https://t.me/sorvel")},
            {QStringLiteral("SorvelHelpURL"), QStringLiteral("не адрес")},
        });
    }

    // A signed-out account state with empty drafts and no step, and the double's default account.
    Q_INVOKABLE void reset() {
        proto::AuthState& state = proto::AuthState::shared();
        state.leaveDeletion();
        if (state.awaitingCode()) state.cancelCode();
        waitUntil([&] { return !state.busy(); });
        state.setPhase(proto::AppPhase::signedOut());
        state.setEmail({});
        state.setPassword({});
        state.setCodeInput({});
        serve();
        proto::Limits::shared().setServer(std::nullopt);
        taps.clear();
        opened.clear();
        Q_EMIT changed();
    }
    Q_INVOKABLE void pendDeletion(bool codeCancellable) {
        IdentityServerDouble::Account account;
        account.deletionPending = true;
        account.codeCancellable = codeCancellable;
        m_server->setAccount(account);
    }
    Q_INVOKABLE int countOf(const QString& path) const { return m_server->countOf(path.toUtf8()); }
    Q_INVOKABLE QString code() const { return QString::fromLatin1(IdentityServerDouble::verificationCode); }
    Q_INVOKABLE QString cancelCode() const { return QString::fromLatin1(IdentityServerDouble::cancelCode); }
    Q_INVOKABLE QStringList journal() const { return journalLines(); }
    Q_INVOKABLE void setDeletionNotice() {
        // A deletion asked for while signed in leaves the notice for the form.
        proto::AuthState& state = proto::AuthState::shared();
        state.setEmail(QStringLiteral("anna@example.ru"));
        state.setPassword(QStringLiteral("correct-horse"));
        state.signIn(true, true);
        waitUntil([&] { return !state.busy(); });
        auto requesting = state.requestDeletion(QStringLiteral("correct-horse"));
        waitUntil([&] { return requesting.isReady() && !state.busy(); });
    }
    // Usage windows with these used shares, resetting in an hour and in three days; negative: unknown.
    Q_INVOKABLE void windows(double sessionUsed, double weekUsed) {
        if (sessionUsed < 0) {
            proto::Limits::shared().setServer(std::nullopt);
            return;
        }
        const QDateTime now = QDateTime::currentDateTime();
        proto::Limits::shared().setServer(
            proto::Limits::ServerWindows{sessionUsed, now.addSecs(3600), weekUsed, now.addDays(3)});
    }

Q_SIGNALS:
    void changed();

public Q_SLOTS:
    void open(const QUrl& url) {
        opened.append(url.toString());
        Q_EMIT changed();
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<IdentityServerDouble> m_server;
    std::unique_ptr<AccountWiring> m_wiring;
};

} // namespace sorvel::test

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
        m_probe = std::make_unique<sorvel::test::AccountProbe>();
        m_probe->start();
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty("AccountProbe", m_probe.get());
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<sorvel::test::AccountProbe> m_probe;
};

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "AccountQuickTestMain.moc"
