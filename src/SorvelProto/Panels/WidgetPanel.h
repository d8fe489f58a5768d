#pragma once

#include "Panels/WidgetHolder.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantMap>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace sorvel::proto {

// A floating panel: a frameless window kept above everything, on every desktop, out of the
// taskbar and the window switcher, which takes no keyboard focus when shown (only when the user
// presses into one of its text fields). The notch strip and the floating canvas bypass the window
// manager, so no manager pushes them back into the work area; the live-captions window stays
// managed. Its holder's opaque area is the window's input mask. Main thread.
class WidgetPanel : public QObject {
    Q_OBJECT
public:
    struct Options {
        QSize size;
        // Placed by us alone: no window manager moves, frames or stacks it (X11 override-redirect).
        bool bypassesManager = false;
        // May lie partly off screen.
        bool freelyPositioned = false;
    };

    // The panel of a QML file of the application's module whose root is a Window; nothing (and
    // a journal line) when it does not build.
    static std::unique_ptr<WidgetPanel> make(QQmlEngine& engine, const QString& file, const Options& options,
                                             const QVariantMap& properties = {});
    // A window made elsewhere becomes a panel, before it is shown.
    WidgetPanel(QQuickWindow* window, const Options& options, QObject* parent = nullptr);
    ~WidgetPanel() override;

    [[nodiscard]] QQuickWindow* window() const { return m_window; }
    [[nodiscard]] bool freelyPositioned() const { return m_freelyPositioned; }
    void setFreelyPositioned(bool value) { m_freelyPositioned = value; }
    [[nodiscard]] bool bypassesManager() const { return m_bypassesManager; }

    // The content: a holder whose opaque area becomes the input mask (refreshMask()). A panel
    // without a holder takes clicks everywhere.
    void setHolder(WidgetHolder holder);
    [[nodiscard]] const std::optional<WidgetHolder>& holder() const { return m_holder; }

public Q_SLOTS:
    // The holder's area, and the tip the window shows beside it (its `shownTip` rect).
    void refreshMask();

public:

    // The frame a move asks for, as the panel lets it be: unchanged when freely positioned, else
    // moved inside the screen (y-up points both).
    [[nodiscard]] QRectF constrainFrameRect(const QRectF& proposed, const std::optional<QRectF>& screen) const;
    // Moves the window's bottom-left corner to that y-up point; nothing where the compositor
    // places windows.
    void setFrameOrigin(QPointF origin, const std::optional<QRectF>& screen = std::nullopt);
    // Shown and raised without taking the focus or activating the application.
    void orderFront();
    void orderOut();
    // Gives the keyboard back: the panel takes no focus again until asked.
    void resignKey();
    // The user pressed into a text field of the panel: it takes the keyboard.
    void becomeKey();
    [[nodiscard]] bool isVisible() const;

private:
    QPointer<QQuickWindow> m_window;
    bool m_bypassesManager = false;
    bool m_freelyPositioned = false;
    std::optional<WidgetHolder> m_holder;
};

} // namespace sorvel::proto
