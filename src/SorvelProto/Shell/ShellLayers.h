#pragma once

#include "Account/AppPhase.h"
#include "Services/Navigation.h"

#include <QObject>
#include <functional>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

class AppLock;
class AppState;
class AuthState;
class ConsentState;
class LaunchIntro;
class ProblemReport;
class StartupPermissions;

// What the window shows, decided from a handful of flags: the screen of the account phase, or
// one that must come first (the app lock, the journal consent, the permission requests), with the
// launch intro and the problem-report card over it, and the window's minimum width. It also starts
// the permission requests once the moment is right. The shell's QML binds to it. Main thread only.
class ShellLayers : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // "lock", "consent", "permissions", "checking", "signIn" or "root".
    Q_PROPERTY(QString screen READ screenName NOTIFY pictureChanged)
    // The sign-in screen's failure text in the signInFailed phase.
    Q_PROPERTY(QString signInFailure READ signInFailure NOTIFY pictureChanged)
    Q_PROPERTY(bool introShown READ introShown NOTIFY pictureChanged)
    Q_PROPERTY(bool reportShown READ reportShown NOTIFY pictureChanged)
    Q_PROPERTY(int minimumWidth READ minimumWidth NOTIFY pictureChanged)
    Q_PROPERTY(bool canRequestPermissions READ canRequestPermissions NOTIFY pictureChanged)

public:
    enum class Screen { lock, consent, permissions, checking, signIn, root };

    struct Flags {
        AppPhase::Case phase = AppPhase::Case::checking;
        bool introRunning = false;
        bool locked = false;
        bool consentGiven = true;
        bool permissionsPresented = false;
        bool reportOpen = false;
        Route route = Route::add;
        bool navigationCollapsed = false;
    };

    struct Picture {
        Screen screen = Screen::checking;
        bool intro = false;
        bool report = false;
        int minimumWidth = 900;
        bool canRequestPermissions = false;

        friend bool operator==(const Picture&, const Picture&) = default;
    };

    // The whole decision, as a pure function of the flags.
    static Picture picture(const Flags& flags);
    static QString screenName(Screen screen);
    // Runs the action once the person can see the root screen of the window over these owners (no
    // intro, lock, consent, permission or sign-in screen in front of it), at once when that is so
    // now; at most once.
    static void whenRootInSight(std::function<void()> action);
    static void whenRootInSight(AuthState& auth, LaunchIntro& intro, AppLock& lock, ConsentState& consent,
                                StartupPermissions& permissions, std::function<void()> action);

    // Over the application's shared owners.
    explicit ShellLayers(QObject* parent = nullptr);
    ShellLayers(AuthState& auth, LaunchIntro& intro, AppLock& lock, ConsentState& consent,
                StartupPermissions& permissions, ProblemReport& report, AppState& app,
                QObject* parent = nullptr);

    [[nodiscard]] const Picture& current() const { return m_picture; }
    [[nodiscard]] QString screenName() const { return screenName(m_picture.screen); }
    [[nodiscard]] QString signInFailure() const;
    [[nodiscard]] bool introShown() const { return m_picture.intro; }
    [[nodiscard]] bool reportShown() const { return m_picture.report; }
    [[nodiscard]] int minimumWidth() const { return m_picture.minimumWidth; }
    [[nodiscard]] bool canRequestPermissions() const { return m_picture.canRequestPermissions; }

    void classBegin() override {}
    // The shell is first shown: the permission requests may start now.
    void componentComplete() override;

Q_SIGNALS:
    void pictureChanged();

private:
    void update();
    [[nodiscard]] Flags flags() const;
    void examinePermissions();
    [[nodiscard]] QString phaseFailure() const;

    AuthState& m_auth;
    LaunchIntro& m_intro;
    AppLock& m_lock;
    ConsentState& m_consent;
    StartupPermissions& m_permissions;
    ProblemReport& m_report;
    AppState& m_app;
    Picture m_picture;
    QString m_failure;
};

} // namespace sorvel::proto
