#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

class QQmlEngine;

namespace sorvel::proto {

// The floating captions panel's window: always on top, frameless, transparent, never taking the
// focus, centred 72 above the bottom of the primary screen's available area and on every
// desktop (X11; Wayland may ignore the place and the stacking). Main thread.
class LiveCaptionsWindow : public QObject {
    Q_OBJECT
public:
    explicit LiveCaptionsWindow(QObject* parent = nullptr);
    ~LiveCaptionsWindow() override;
    static LiveCaptionsWindow& shared();

    // Shows the panel over the captions and the assistant's consent; nothing when one is shown
    // or there is no screen (captions then run without a panel).
    void show(QObject* captions, QObject* consent);
    void close();
    // The panel while it is shown.
    [[nodiscard]] QQuickWindow* panel() const { return m_panel; }

private:
    QQmlEngine* m_engine = nullptr;
    QPointer<QQuickWindow> m_panel;
};

} // namespace sorvel::proto
