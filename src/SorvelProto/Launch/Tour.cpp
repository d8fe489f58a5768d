#include "Launch/Tour.h"

#include <QJSEngine>

namespace sorvel::proto {

Tour& Tour::shared() {
    static Tour* instance = new Tour(nullptr);
    return *instance;
}

Tour* Tour::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void Tour::setActive(bool active) {
    if (m_active == active) return;
    m_active = active;
    Q_EMIT activeChanged();
}

} // namespace sorvel::proto
