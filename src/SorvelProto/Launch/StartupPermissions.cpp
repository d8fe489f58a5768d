#include "Launch/StartupPermissions.h"

#include <QJSEngine>

namespace sorvel::proto {

StartupPermissions& StartupPermissions::shared() {
    static StartupPermissions* permissions = new StartupPermissions(nullptr);
    return *permissions;
}

StartupPermissions* StartupPermissions::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void StartupPermissions::setPresented(bool presented) {
    if (m_isPresented == presented) return;
    m_isPresented = presented;
    Q_EMIT isPresentedChanged();
}

void StartupPermissions::start() {
    if (m_started) return;
    m_started = true;
    refresh();
}

void StartupPermissions::refresh() {
    ++m_refreshes;
}

} // namespace sorvel::proto
