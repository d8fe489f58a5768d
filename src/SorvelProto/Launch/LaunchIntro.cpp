#include "Launch/LaunchIntro.h"

#include <QJSEngine>

namespace sorvel::proto {

LaunchIntro::LaunchIntro(bool running, QObject* parent)
    : QObject(parent)
    , m_isRunning(running) {}

LaunchIntro& LaunchIntro::shared() {
    static LaunchIntro* intro = new LaunchIntro(false);
    return *intro;
}

LaunchIntro* LaunchIntro::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void LaunchIntro::defer(std::function<void()> action) {
    m_pending.push_back(std::move(action));
    Q_EMIT pendingChanged();
}

void LaunchIntro::finish() {
    if (m_isRunning) {
        m_isRunning = false;
        Q_EMIT isRunningChanged();
    }
    auto pending = std::exchange(m_pending, {});
    if (!pending.empty()) Q_EMIT pendingChanged();
    for (auto& action : pending)
        action();
}

} // namespace sorvel::proto
