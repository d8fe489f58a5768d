#pragma once

#include "SorvelStorage/Clock.h"
#include "Widget/WidgetForm.h"
#include "Widget/WidgetLayout.h"
#include "Panels/WidgetScreens.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;
class QQuickWindow;
class QSystemTrayIcon;
class QTimer;
class QWindow;

namespace sorvel::platform {
class PointerPresses;
}

namespace sorvel::proto {

class RecordingState;
class WidgetPanel;

// Decides where and how the recording widget is shown: its form (a strip hanging from the top
// of the screen, a floating panel, a tray item with a popover, or off), remembered across
// launches; the floating form's place; the widget's size mode; the recording clock; and the saved
// page after a stop. One shared instance, main thread only.
class WidgetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The form shown now, by its title; empty while the widget is off.
    Q_PROPERTY(QString form READ formName NOTIFY formChanged)
    // The assistant's peek card's title (empty for none) and its unread count.
    Q_PROPERTY(QString agentPeek READ agentPeek NOTIFY agentChanged)
    Q_PROPERTY(int agentUnread READ agentUnread NOTIFY agentChanged)
    // An offer to record a detected call is shown.
    Q_PROPERTY(bool callOffering READ callOffering NOTIFY agentChanged)
    // The assistant's live consent: isAllowed, and withdraw() for the live-context chip.
    Q_PROPERTY(QObject* liveConsent READ liveConsent CONSTANT)
    // The floating form's panel can be moved by this process (X11), not only by the compositor.
    Q_PROPERTY(bool placesWindows READ placesWindows CONSTANT)

public:
    // What the controller reads of the world, replaceable for tests.
    struct Services {
        WidgetScreens screens;
        // The menu-bar watch (2 s) and the demo rehearsal (3 s).
        Clock clock;
        // The recorder's recorded whole seconds at that time, rounded down; none without a
        // capture.
        std::function<std::optional<int>(const QDateTime&)> recordedSeconds;
        // The recorder's session: its identifier and its folder.
        std::function<std::optional<QString>()> sessionID;
        std::function<std::optional<QString>()> sessionFolder;
        // A system tray is there to hold the status item.
        std::function<bool()> trayAvailable;
        // The boolean default "sorvel.proto.widget.demo".
        std::function<bool()> demo;

        static Services live();
    };

    static constexpr QSize notchSize{404, 574};
    static constexpr QSize popoverSize{380, 574};

    static WidgetController& shared();
    static WidgetController* create(QQmlEngine*, QJSEngine*);
    WidgetController(WidgetLayout& layout, RecordingState& recording, Services services, QObject* parent);
    ~WidgetController() override;

    // ---- Forms ----
    // Switches to that form (none turns the widget off); with remember the choice is stored.
    void show(std::optional<WidgetForm> form, bool remember);
    // The same with the form's title, remembered; "" turns the widget off.
    Q_INVOKABLE void show(const QString& form);
    // Shows the last chosen form again while the widget is off, and starts the menu-bar watch.
    void restore();
    void raiseForAttention();
    void lowerAfterAttention();
    // Moves the status form into a floating panel while no tray is there, and back.
    void followMenuBar();
    // The 2 s watch that calls followMenuBar(), started once.
    void startMenuBarWatch();
    // Raises the widget when a window is minimised or the application goes inactive during a
    // recording, lowers it when a window comes back; installed once.
    void watchWindow();
    [[nodiscard]] bool isPanelVisible() const;

    // ---- Size mode and clock ----
    void setMode(WidgetMode mode);
    Q_INVOKABLE void setModeName(const QString& mode);
    // The logo handle's and the strip's toggle: a collapsed widget opens to its last open mode,
    // an open one collapses.
    Q_INVOKABLE void toggle();
    // The one clock of the run, ticking RecordingState.seconds from the recorder every second.
    Q_INVOKABLE void startClock();
    // One tick of that clock.
    void tick();
    void rehearse();
    // A recording stopped; with the reason it stopped by itself, if it did.
    void recordStopped(const std::optional<QString>& reason = std::nullopt);
    void recordArchived(int record, const std::optional<QString>& session);
    // The stop's hand-over to processing is over: a saved page that got no record by now will get
    // none, and the widget goes back to where a recording starts.
    void stopHandedOver();

    // ---- Floating form ----
    void showFloating();
    void fitFloatingContent(bool reorient);
    void endFloatingDrag();
    Q_INVOKABLE void updateCompactHeight(double height);
    void collapseOutsideQuickPanel();
    // The anchor, and the anchor as it was when a drag of the handle began (the handle writes
    // both).
    [[nodiscard]] const std::optional<QPointF>& floatingAnchor() const { return m_floatingAnchor; }
    void setFloatingAnchor(std::optional<QPointF> anchor) { m_floatingAnchor = anchor; }
    [[nodiscard]] const std::optional<QPointF>& dragAnchor() const { return m_dragAnchor; }
    void setDragAnchor(std::optional<QPointF> anchor) { m_dragAnchor = anchor; }

    // ---- Status form ----
    void showStatus();
    Q_INVOKABLE void toggleStatusPopover();
    // No tray is there: the status form cannot be seen.
    [[nodiscard]] bool menuBarHidden() const;
    static bool trayAvailable();
    // The tray mark from an icon: its bright parts (average brightness above 0.62, fully opaque
    // from 0.84) as a silhouette, red-orange while recording, else in the template ink;
    // 38 × 38 non-premultiplied RGBA. Empty without an icon.
    static QImage menuBarMark(const QImage& icon, bool recording, QColor templateInk = Qt::black);
    // From the application's icon, the template ink white, or black on a light panel.
    [[nodiscard]] QImage menuBarMark(bool recording) const;
    // The tooltip of the tray item, and whether it wears the " AI" badge.
    static QString statusToolTip(bool liveAllowed);

    // ---- For the views ----
    // The floating footer's screenshot: into the running session's folder, if any.
    Q_INVOKABLE void shoot();
    // The user pressed into a text field of that window: it takes the keyboard; and gives it back.
    Q_INVOKABLE void takeKeyboard(QObject* item);
    Q_INVOKABLE void releaseKeyboard(QObject* item);

    [[nodiscard]] std::optional<WidgetForm> form() const { return m_form; }
    [[nodiscard]] QString formName() const { return m_form ? widgetForm::rawValue(*m_form) : QString(); }
    [[nodiscard]] std::optional<WidgetForm> lastChosen() const { return m_lastChosen; }
    [[nodiscard]] bool raised() const { return m_raised; }
    [[nodiscard]] WidgetPanel* panel() const { return m_panel.get(); }
    [[nodiscard]] QSystemTrayIcon* statusItem() const { return m_statusItem; }
    [[nodiscard]] WidgetPanel* popover() const { return m_popover.get(); }
    [[nodiscard]] bool menuBarWatchRunning() const { return m_menuBarWatch; }
    [[nodiscard]] bool clockRunning() const { return m_ticker != nullptr; }
    [[nodiscard]] WidgetLayout& layout() const { return m_layout; }

    [[nodiscard]] QString agentPeek() const;
    [[nodiscard]] int agentUnread() const;
    [[nodiscard]] bool callOffering() const;
    [[nodiscard]] bool placesWindows() const;
    [[nodiscard]] QObject* liveConsent() const;

Q_SIGNALS:
    void formChanged();
    // The assistant's peek, unread count or call offer changed (their owners emit it).
    void agentChanged();

private:
    void hide();
    void showForm(WidgetForm form);
    void setForm(std::optional<WidgetForm> form);
    void showNotch();
    void observeRecording();
    void recordingChanged();
    void followOutsideClick();
    void updateStatusButton();
    void placePopover();
    void revokeLiveAccess(bool notify);
    void watch(QWindow* window);
    QQmlEngine& engine();
    std::optional<WidgetScreen> screenOf(QPointF anchor) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    WidgetLayout& m_layout;
    RecordingState& m_recording;
    Services m_services;
    QQmlEngine* m_engine = nullptr;

    std::unique_ptr<WidgetPanel> m_panel;
    QSystemTrayIcon* m_statusItem = nullptr;
    std::unique_ptr<WidgetPanel> m_popover;
    QTimer* m_ticker = nullptr;
    QTimer* m_statusTicker = nullptr;
    std::optional<WidgetForm> m_form;
    platform::PointerPresses* m_outsideClick = nullptr;
    bool m_localClick = false;
    std::optional<QPointF> m_floatingAnchor;
    std::optional<QPointF> m_dragAnchor;
    bool m_raised = false;
    std::optional<WidgetForm> m_lastChosen;
    bool m_menuBarWatch = false;
    bool m_windowWatch = false;
    bool m_observing = false;
    QDateTime m_clockStart;
    bool m_waylandTold = false;
    QList<QPointer<QWindow>> m_watchedWindows;
    // The tray's template ink: white, black once the settings portal says the desktop is light.
    QColor m_templateInk = Qt::white;
};

} // namespace sorvel::proto
