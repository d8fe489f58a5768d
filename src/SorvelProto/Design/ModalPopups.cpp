/*
 * Keeps the list of joined popups and signals when the answer of anyOpen() may have changed.
 * join() ties a popup's visible and modal notify signals, and its destruction, to changed();
 * anyOpen() stores no result and reads both properties afresh.
 */
#include "SorvelProto/Design/ModalPopups.h"

#include <QJSEngine>
#include <QMetaProperty>

namespace sorvel::proto {

ModalPopups& ModalPopups::shared() {
    static ModalPopups* instance = new ModalPopups;
    return *instance;
}

ModalPopups* ModalPopups::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would own the shared object and delete it while C++ code still
    // uses it.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void ModalPopups::join(QObject* popup) {
    if (!popup || m_members.contains(popup)) return;
    m_members.append(popup);
    follow(popup, "visible");
    follow(popup, "modal");
    connect(popup, &QObject::destroyed, this, [this](QObject* gone) {
        // QPointers are cleared before destroyed is emitted, so the null test is what drops the
        // member.
        m_members.removeIf([gone](const QPointer<QObject>& member) { return !member || member.data() == gone; });
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

void ModalPopups::follow(QObject* popup, const char* property) {
    const QMetaObject* type = popup->metaObject();
    const int index = type->indexOfProperty(property);
    if (index < 0 || !type->property(index).hasNotifySignal()) return;
    static const QMetaMethod changedSignal = QMetaMethod::fromSignal(&ModalPopups::changed);
    connect(popup, type->property(index).notifySignal(), this, changedSignal);
}

bool ModalPopups::anyOpen() const {
    for (const QPointer<QObject>& member : m_members) {
        if (!member || !member->property("visible").toBool()) continue;
        const QVariant modal = member->property("modal");
        if (!modal.isValid() || modal.toBool()) return true;
    }
    return false;
}

} // namespace sorvel::proto
