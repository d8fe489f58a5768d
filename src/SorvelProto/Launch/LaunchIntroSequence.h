#pragma once

#include "SorvelStorage/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace sorvel::proto {

class AuthState;
class LaunchIntro;

// The splash's own state and timing: it waits for the window to be on screen and for the logo's
// first frame, starts the sound with it, settles when the typing is over and leaves once the
// account check has decided, or at once on a skip. Each splash makes one and runs through it once.
// Main thread only.
class LaunchIntroSequence : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOnScreen READ isOnScreen NOTIFY changed)
    Q_PROPERTY(bool isStatusVisible READ isStatusVisible NOTIFY changed)
    // How long the status line takes to fade in: 350 ms after the typing, 250 ms on a skip.
    Q_PROPERTY(int statusFade READ statusFade NOTIFY changed)
    Q_PROPERTY(bool isSettled READ isSettled NOTIFY changed)
    Q_PROPERTY(bool isLeaving READ isLeaving NOTIFY changed)
    Q_PROPERTY(bool isFinished READ isFinished NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed)
    // Set by the view once the logo has drawn its first frame.
    Q_PROPERTY(bool logoStarted READ logoStarted WRITE setLogoStarted NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)

public:
    static constexpr auto statusText = "Проверяю сессию";

    explicit LaunchIntroSequence(QObject* parent = nullptr);
    LaunchIntroSequence(AuthState& auth, LaunchIntro& intro, Clock clock, QObject* parent = nullptr);

    [[nodiscard]] bool isOnScreen() const { return m_isOnScreen; }
    [[nodiscard]] bool isStatusVisible() const { return m_isStatusVisible; }
    [[nodiscard]] int statusFade() const { return m_statusFade; }
    [[nodiscard]] bool isSettled() const { return m_isSettled; }
    [[nodiscard]] bool isLeaving() const { return m_isLeaving; }
    [[nodiscard]] bool isFinished() const { return m_isFinished; }
    [[nodiscard]] bool reduceMotion() const { return m_reduceMotion; }
    [[nodiscard]] bool logoStarted() const { return m_logoStarted; }
    void setLogoStarted(bool started);
    [[nodiscard]] QString accessibleName() const;

    // The entrance sequence; the view calls it once it is complete.
    Q_INVOKABLE void start();
    // A click or Escape.
    Q_INVOKABLE void skip();
    // Gives the logo the take the sound follows.
    Q_INVOKABLE void shareTake(QQuickItem* logo) const;

    // Whether any of the application's windows is shown and exposed (replaceable for tests).
    std::function<bool()> onScreen;

Q_SIGNALS:
    void changed();
    // The splash has faded out; sent once.
    void finished();

private:
    static QCoro::Task<> entrance(QPointer<LaunchIntroSequence> self);
    static QCoro::Task<> leave(QPointer<LaunchIntroSequence> self);
    void leaveIfReady();
    void showStatus(int fade);
    void readReduceMotion();
    [[nodiscard]] bool checking() const;

    AuthState& m_auth;
    LaunchIntro& m_intro;
    Clock m_clock;
    bool m_started = false;
    bool m_isOnScreen = false;
    bool m_isStatusVisible = false;
    int m_statusFade = 350;
    bool m_isSettled = false;
    bool m_isLeaving = false;
    bool m_isFinished = false;
    bool m_reduceMotion = false;
    bool m_logoStarted = false;
};

} // namespace sorvel::proto
