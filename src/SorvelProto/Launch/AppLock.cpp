#include "Launch/AppLock.h"

#include <QJSEngine>

namespace sorvel::proto {

AppLock& AppLock::shared() {
    static AppLock* instance = new AppLock(nullptr);
    return *instance;
}

AppLock* AppLock::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void AppLock::setLocked(bool locked) {
    if (m_locked == locked) return;
    m_locked = locked;
    Q_EMIT lockedChanged();
}

} // namespace sorvel::proto
