#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The popups and sheets laid over the window that hold the user's answer or attention (a
// question, a form, an article). They are items of the window rather than windows of their own,
// so QGuiApplication::modalWindow() does not see them: each joins here once and counts while it
// is shown. Main thread only.
class ModalPopups : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool anyOpen READ anyOpen NOTIFY changed)

public:
    static ModalPopups& shared();
    static ModalPopups* create(QQmlEngine*, QJSEngine*);

    // Follows `popup` until it is destroyed. One with a `modal` property (a Popup) counts while
    // it is visible and modal; any other item while it is visible.
    Q_INVOKABLE void join(QObject* popup);
    [[nodiscard]] bool anyOpen() const;

Q_SIGNALS:
    void changed();

private:
    ModalPopups() = default;
    void follow(QObject* popup, const char* property);

    QList<QPointer<QObject>> m_members;
};

} // namespace sorvel::proto
