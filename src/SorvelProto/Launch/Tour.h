#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The guided tour as the shell reads it; the tour itself comes with its overlay, and until then
// it never runs. Main thread only.
class Tour : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // True while the guided tour runs.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    static Tour& shared();
    static Tour* create(QQmlEngine*, QJSEngine*);
    // No default: QML would build an instance of its own through it.
    explicit Tour(QObject* parent)
        : QObject(parent) {}

    [[nodiscard]] bool active() const { return m_active; }
    // Storing the value already held tells nobody.
    void setActive(bool active);

Q_SIGNALS:
    void activeChanged();

private:
    bool m_active = false;
};

} // namespace sorvel::proto
