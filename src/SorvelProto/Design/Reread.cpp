/*
 * Gives QML one process-wide object whose only call hands its second argument back unchanged and
 * ignores the first.
 */
#include "Reread.h"

#include <QJSEngine>

namespace sorvel::proto {

Reread& Reread::shared() {
    static Reread* instance = new Reread;
    return *instance;
}

Reread* Reread::create(QQmlEngine*, QJSEngine*) {
    // Without this the engine would take ownership and could delete the object that shared() keeps
    // handing out.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QVariant Reread::after(const QVariant&, const QVariant& value) const {
    return value;
}

} // namespace sorvel::proto
