#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The start-up permission requests as the shell drives them: start() once the moment is right,
// refresh() whenever the application becomes active. The requests themselves come with their
// screen; until then start() only notes that it ran and nothing is ever presented.
// Main thread only.
class StartupPermissions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // True while the permission screen is to be shown.
    Q_PROPERTY(bool isPresented READ isPresented NOTIFY isPresentedChanged)

public:
    static StartupPermissions& shared();
    static StartupPermissions* create(QQmlEngine*, QJSEngine*);
    // No default: QML would build an instance of its own through it.
    explicit StartupPermissions(QObject* parent)
        : QObject(parent) {}

    [[nodiscard]] bool isPresented() const { return m_isPresented; }
    void setPresented(bool presented);
    // Acts once per launch; later calls do nothing.
    Q_INVOKABLE void start();
    Q_INVOKABLE void refresh();

    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] int refreshCount() const { return m_refreshes; }

Q_SIGNALS:
    void isPresentedChanged();

private:
    bool m_isPresented = false;
    bool m_started = false;
    int m_refreshes = 0;
};

} // namespace sorvel::proto
