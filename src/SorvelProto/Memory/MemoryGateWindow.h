#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The first-use explanation before an addition to the AI memory: a non-modal card centred in the
// main window (MemoryGate.qml, which registers itself as the host), closed only by "Добавить",
// "Не сейчас" or Escape. One at a time; a request while one shows is dropped. Main thread.
class MemoryGateWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString title READ title NOTIFY openChanged)

public:
    static MemoryGateWindow& shared();
    static MemoryGateWindow* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] const QString& title() const { return m_title; }

    // Opens the gate for one addition; onAdd runs when the user confirms.
    void show(const QString& title, std::function<void()> onAdd);
    // The card's buttons: "Добавить" closes and adds, "Не сейчас" and Escape only close.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void later();
    // The main window's card says it can show the gate, and when it goes.
    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();

Q_SIGNALS:
    void openChanged();

private:
    MemoryGateWindow() = default;
    void close();

    bool m_open = false;
    int m_hosts = 0;
    QString m_title;
    std::function<void()> m_onAdd;
};

} // namespace sorvel::proto
