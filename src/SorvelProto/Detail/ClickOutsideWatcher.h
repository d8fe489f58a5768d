#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>



namespace sorvel::proto {

// Tells when the left button goes down anywhere in the application's windows outside `field`.
// One event filter on the application for as long as the watcher lives (the title field holds
// it, so it lives exactly as long as the field); a newer watcher replaces an older one, so at
// most one exists. It never consumes the press: the click also does what it does. Main thread.
class ClickOutsideWatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* field READ field WRITE setField NOTIFY fieldChanged)

public:
    explicit ClickOutsideWatcher(QObject* parent = nullptr);
    ~ClickOutsideWatcher() override;

    [[nodiscard]] QQuickItem* field() const;
    void setField(QQuickItem* field);
    // The watcher whose filter is installed now, if any.
    static ClickOutsideWatcher* active();

Q_SIGNALS:
    void fieldChanged();
    void pressedOutside();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> m_field;
};

} // namespace sorvel::proto
