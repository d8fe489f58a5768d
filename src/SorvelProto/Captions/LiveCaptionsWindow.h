#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <memory>

class QQmlEngine;

namespace sorvel::proto {
class WidgetPanel;
}

namespace sorvel::proto {

// The floating captions panel's window, a widget panel with the defaults: always on top,
// frameless, transparent, never taking the focus, out of the taskbar, centred 72 above the bottom
// of the primary screen's available area and on every desktop (X11; Wayland may ignore the place
// and the stacking), managed by the window manager and moved by dragging its background. Main
// thread.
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
    [[nodiscard]] QQuickWindow* panel() const;

private:
    QQmlEngine* m_engine = nullptr;
    std::unique_ptr<WidgetPanel> m_panel;
};

} // namespace sorvel::proto
