/*
 * Keeps start-up actions in a queue while the running flag is set, and gives the sound player the
 * typing take stored here. afterIntro fills the queue; finish clears the flag and drains it, so
 * queued actions wait until finish is called.
 */
#include "Launch/LaunchIntro.h"

#include "Journal/Trace.h"
#include "Launch/LaunchSound.h"
#include "Services/Preferences.h"

#include <QJSEngine>

namespace sorvel::proto {

LaunchIntro::LaunchIntro(bool running, QObject* parent)
    : LaunchIntro(running, design::SorvelLaunchTake::make(8, true), parent) {}

LaunchIntro::LaunchIntro(bool running, const design::SorvelLaunchTake& take, QObject* parent)
    : QObject(parent)
    , m_isRunning(running)
    , m_take(take) {}

LaunchIntro& LaunchIntro::shared() {
    static LaunchIntro* intro = new LaunchIntro(Preferences::launchIntro());
    return *intro;
}

LaunchIntro* LaunchIntro::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void LaunchIntro::afterIntro(std::function<void()> action) {
    if (!m_isRunning) {
        action();
        return;
    }
    m_pending.push_back(std::move(action));
    Q_EMIT pendingChanged();
}

void LaunchIntro::finish() {
    if (m_isRunning) {
        m_isRunning = false;
        Q_EMIT isRunningChanged();
    }
    // The flag is already down and the queue moved out, so an action that calls afterIntro runs
    // its own at once, and one that calls finish again repeats nothing.
    auto pending = std::exchange(m_pending, {});
    if (!pending.empty()) Q_EMIT pendingChanged();
    for (auto& action : pending)
        action();
}

void LaunchIntro::startSound() {
    // With sounds off the flag stays down, so a later call can still start the sound.
    if (m_soundStarted || !Preferences::sounds()) return;
    m_soundStarted = true;
    LaunchSound& sound = LaunchSound::shared();
    // Its preparation may not have come yet: the strike waits for it here.
    sound.prepare(m_take);
    if (sound.isReady() && sound.ready()) sound.play();
    Trace::write(Trace::Kind::state, QStringLiteral("заставка: машинка пошла"));
}

} // namespace sorvel::proto
