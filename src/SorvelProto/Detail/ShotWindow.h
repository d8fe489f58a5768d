#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The screenshot viewer laid over the main window: the strip's screenshots it pages through and
// the one shown. At most one is open; it starts at the clicked screenshot each time. The view is
// a popup in the window's overlay bound to this. Main thread only.
class ShotWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QVariantList shots READ shots NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    // The shown screenshot's path; empty for none.
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(QUrl url READ url NOTIFY changed)
    // "Снимок · 01:15", or "Снимок" when none is shown.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "2 из 5" with two or more screenshots, else empty.
    Q_PROPERTY(QString position READ position NOTIFY changed)

public:
    static ShotWindow& shared();
    static ShotWindow* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] const QVariantList& shots() const { return m_shots; }
    [[nodiscard]] int index() const { return m_index; }
    [[nodiscard]] QString path() const;
    [[nodiscard]] QUrl url() const { return path().isEmpty() ? QUrl() : QUrl::fromLocalFile(path()); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString position() const;

    // Opens on the screenshot of that second (the first when none has it), closing one open.
    Q_INVOKABLE void show(const QVariantList& shots, int second);
    Q_INVOKABLE void close();
    // One screenshot back or on, with a tap; nothing past either end.
    Q_INVOKABLE void step(int by);
    // The shown screenshot selected in the file manager.
    Q_INVOKABLE void reveal();
    // The bus the file manager is asked on (tests give their own).
    void setBus(QDBusConnection bus) { m_bus = std::move(bus); }

Q_SIGNALS:
    void changed();

private:
    explicit ShotWindow(QObject* parent);
    [[nodiscard]] QVariantMap shown() const;

    bool m_open = false;
    QVariantList m_shots;
    int m_index = 0;
    QDBusConnection m_bus = QDBusConnection::sessionBus();
};

} // namespace sorvel::proto
