#include "Shell/ShellLayers.h"

#include "Account/AuthState.h"
#include "Diagnostics/ConsentState.h"
#include "Diagnostics/ProblemReport.h"
#include "Launch/AppLock.h"
#include "Launch/LaunchIntro.h"
#include "Launch/StartupPermissions.h"
#include "RootState/AppState.h"

#include <QGuiApplication>
#include <memory>
#include <utility>

namespace sorvel::proto {

ShellLayers::Picture ShellLayers::picture(const Flags& flags) {
    Picture picture;
    const bool signedIn = flags.phase == AppPhase::Case::working || flags.phase == AppPhase::Case::empty;
    if (signedIn && flags.route == Route::library)
        picture.minimumWidth = AppState::widthThreshold(flags.navigationCollapsed);
    picture.canRequestPermissions = flags.consentGiven && !flags.introRunning && !flags.locked;
    // The card shows the journal and sends reports: never over the lock screen.
    picture.report = flags.reportOpen && !flags.locked;
    if (flags.locked) {
        picture.screen = Screen::lock;
        return picture;
    }
    picture.intro = flags.introRunning;
    if (!flags.consentGiven)
        picture.screen = Screen::consent;
    else if (flags.permissionsPresented && !flags.introRunning)
        picture.screen = Screen::permissions;
    else if (flags.phase == AppPhase::Case::checking)
        picture.screen = Screen::checking;
    else if (signedIn)
        picture.screen = Screen::root;
    else
        picture.screen = Screen::signIn;
    return picture;
}

QString ShellLayers::screenName(Screen screen) {
    switch (screen) {
    case Screen::lock:
        return QStringLiteral("lock");
    case Screen::consent:
        return QStringLiteral("consent");
    case Screen::permissions:
        return QStringLiteral("permissions");
    case Screen::checking:
        return QStringLiteral("checking");
    case Screen::signIn:
        return QStringLiteral("signIn");
    case Screen::root:
        return QStringLiteral("root");
    }
    return {};
}

void ShellLayers::whenRootInSight(std::function<void()> action) {
    whenRootInSight(AuthState::shared(), LaunchIntro::shared(), AppLock::shared(), ConsentState::shared(),
                    StartupPermissions::shared(), std::move(action));
}

void ShellLayers::whenRootInSight(AuthState& auth, LaunchIntro& intro, AppLock& lock, ConsentState& consent,
                                  StartupPermissions& permissions, std::function<void()> action) {
    const auto inSight = [&auth, &intro, &lock, &consent, &permissions] {
        Flags flags;
        flags.phase = auth.phase().kind;
        flags.introRunning = intro.isRunning();
        flags.locked = lock.locked();
        flags.consentGiven = consent.given();
        flags.permissionsPresented = permissions.isPresented();
        const Picture seen = picture(flags);
        return seen.screen == Screen::root && !seen.intro;
    };
    if (inSight()) return action();
    // Gone with the first owner it watches, or once it has run.
    auto* watch = new QObject(&auth);
    const auto check = [watch, inSight, action = std::make_shared<std::function<void()>>(std::move(action))] {
        if (!*action || !inSight()) return;
        watch->deleteLater();
        std::exchange(*action, {})();
    };
    connect(&auth, &AuthState::phaseChanged, watch, check);
    connect(&intro, &LaunchIntro::isRunningChanged, watch, check);
    connect(&lock, &AppLock::lockedChanged, watch, check);
    connect(&consent, &ConsentState::givenChanged, watch, check);
    connect(&permissions, &StartupPermissions::isPresentedChanged, watch, check);
}

ShellLayers::ShellLayers(QObject* parent)
    : ShellLayers(AuthState::shared(), LaunchIntro::shared(), AppLock::shared(), ConsentState::shared(),
                  StartupPermissions::shared(), ProblemReport::shared(), AppState::shared(), parent) {}

ShellLayers::ShellLayers(AuthState& auth, LaunchIntro& intro, AppLock& lock, ConsentState& consent,
                         StartupPermissions& permissions, ProblemReport& report, AppState& app,
                         QObject* parent)
    : QObject(parent)
    , m_auth(auth)
    , m_intro(intro)
    , m_lock(lock)
    , m_consent(consent)
    , m_permissions(permissions)
    , m_report(report)
    , m_app(app) {
    connect(&m_auth, &AuthState::phaseChanged, this, &ShellLayers::update);
    connect(&m_intro, &LaunchIntro::isRunningChanged, this, &ShellLayers::update);
    connect(&m_lock, &AppLock::lockedChanged, this, &ShellLayers::update);
    connect(&m_consent, &ConsentState::givenChanged, this, &ShellLayers::update);
    connect(&m_report, &ProblemReport::openChanged, this, &ShellLayers::update);
    connect(&m_permissions, &StartupPermissions::isPresentedChanged, this, &ShellLayers::update);
    connect(&m_app, &AppState::routeChanged, this, &ShellLayers::update);
    connect(&m_app, &AppState::navigationCollapsedChanged, this, &ShellLayers::update);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive) m_permissions.refresh();
                });
    m_picture = picture(flags());
    m_failure = phaseFailure();
}

QString ShellLayers::signInFailure() const {
    return m_failure;
}

QString ShellLayers::phaseFailure() const {
    return m_auth.phase().kind == AppPhase::Case::signInFailed ? m_auth.phase().message : QString();
}

ShellLayers::Flags ShellLayers::flags() const {
    return {m_auth.phase().kind,         m_intro.isRunning(), m_lock.locked(), m_consent.given(),
            m_permissions.isPresented(), m_report.open(),     m_app.route(),   m_app.navigationCollapsed()};
}

void ShellLayers::componentComplete() {
    examinePermissions();
}

void ShellLayers::update() {
    const Picture next = picture(flags());
    const bool permissionsTurned = next.canRequestPermissions != m_picture.canRequestPermissions;
    const QString failure = phaseFailure();
    if (next == m_picture && failure == m_failure) return;
    m_picture = next;
    m_failure = failure;
    Q_EMIT pictureChanged();
    if (permissionsTurned) examinePermissions();
}

void ShellLayers::examinePermissions() {
    if (m_picture.canRequestPermissions) m_permissions.start();
}

} // namespace sorvel::proto
