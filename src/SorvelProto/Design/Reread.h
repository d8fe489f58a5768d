#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// How a binding says what else it depends on (QML name `Reread`): `Reread.after(Store.revision,
// Store.value(x))` is evaluated again whenever the revision changes, as the call reads both. A
// comma expression `(Store.revision, Store.value(x))` says the same only to the interpreter: the
// compiled bindings of a build with qmlcachegen drop its left side, and the view never follows.
class Reread : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Reread& shared();
    static Reread* create(QQmlEngine*, QJSEngine*);

    // The value; the change is read only so that the binding depends on it.
    Q_INVOKABLE QVariant after(const QVariant& change, const QVariant& value) const;

private:
    Reread() = default;
};

} // namespace sorvel::proto
