/*
 * Relays the application's switch to the active state as activated(); the connection is made once,
 * so a QGuiApplication must exist before the first shared() call.
 */
#include "AppActivation.h"

#include <QGuiApplication>

namespace sorvel::proto {

AppActivation::AppActivation() {
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive) Q_EMIT activated();
                });
}

AppActivation& AppActivation::shared() {
    static AppActivation* source = new AppActivation;
    return *source;
}

} // namespace sorvel::proto
