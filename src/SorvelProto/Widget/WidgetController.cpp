/*
 * Decides which form the widget has and drives its size mode, its clock and what it shows after a
 * recording. A switch to a form runs in one order: hide() tears down the old windows, setForm()
 * announces the new form, startClock() makes sure of the ticker, and the form's window is built.
 * m_form is the form shown now, m_lastChosen the one remembered, and m_raised marks a floating
 * card that the controller brought up by itself. Window states and a poll of the menu bar raise
 * that card and take it back through lowerAfterAttention() or followMenuBar().
 */
#include "Widget/WidgetController.h"

#include "Services/AgentLiveConsent.h"
#include "Journal/Trace.h"
#include "Platform/Windows/FloatingWindow.h"
#include "Platform/Windows/PointerPresses.h"
#include "Recording/Recorder.h"
#include "Recording/RecordingState.h"
#include "Services/Preferences.h"
#include "Services/ShellHooks.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/UserDefaults.h"
#include "Panels/WidgetPanel.h"

#include <QGuiApplication>
#include <QJSEngine>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cmath>

namespace sorvel::proto {

namespace {

const QString widgetDemoKey = QStringLiteral("sorvel.proto.widget.demo");

// Calls `tick` on the main thread every `every` on the clock while the controller lives.
QCoro::Task<> widgetRepeat(QPointer<WidgetController> self, Clock clock, std::chrono::milliseconds every,
                           std::function<void(WidgetController&)> tick) {
    // The sleep comes before the call, so the first tick is one interval late. The controller may
    // go away during the sleep, so it is checked again after it.
    while (self) {
        auto waiting = clock.sleep(every);
        co_await waiting;
        if (!self) co_return;
        tick(*self);
    }
}

// Keeps "nothing stored" (nullopt) apart from a stored value that names no form, so that
// widgetForm::restored can treat the two differently. The empty string that show() stores when the
// widget is turned off is passed on as it is.
std::optional<QString> storedWidgetForm() {
    const QVariant value = UserDefaults::standard()->value(widgetForm::key);
    if (!value.isValid()) return std::nullopt;
    // A stored value of another type names no form.
    return value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("\x01");
}

} // namespace

WidgetController::Services WidgetController::Services::live() {
    Services services;
    services.screens = WidgetScreens::live();
    services.clock = Clock::monotonic();
    services.recordedSeconds = [](const QDateTime& now) {
        // Rounds down to whole seconds, so 12.9 counts as 12.
        return Recorder::shared().recordedSeconds(now, [](double t) { return std::floor(t); });
    };
    services.sessionID = []() -> std::optional<QString> {
        if (const auto& session = Recorder::shared().session()) return session->id.rawValue;
        return std::nullopt;
    };
    services.sessionFolder = [] { return Recorder::shared().sessionFolder(); };
    services.trayAvailable = [] { return WidgetController::trayAvailable(); };
    services.demo = [] { return Preferences::flag(widgetDemoKey, false); };
    return services;
}

// The layout and the recording are held by reference and must outlive the controller.
WidgetController::WidgetController(WidgetLayout& layout, RecordingState& recording, Services services,
                                   QObject* parent)
    : QObject(parent)
    , m_layout(layout)
    , m_recording(recording)
    , m_services(std::move(services))
    , m_lastChosen(widgetForm::restored(storedWidgetForm())) {
    // The floating card follows the layout: its clickable rectangle is the card's.
    connect(&m_layout, &WidgetLayout::changed, this, [this] {
        if (m_panel && m_form == WidgetForm::floating) m_panel->refreshMask();
    });
}

WidgetController::~WidgetController() {
    hide();
    // The windows hide() lets go of are deleted later: the engine that made them goes after them,
    // or their animations run on with its context gone.
    if (m_engine) {
        // As a child the engine would be deleted in this very destructor, ahead of the windows.
        // Without a parent it joins the queue of deferred deletions behind them, which is why
        // hide() has to run first.
        m_engine->setParent(nullptr);
        m_engine->deleteLater();
    }
}

WidgetController& WidgetController::shared() {
    static WidgetController* controller =
        new WidgetController(WidgetLayout::shared(), RecordingState::shared(), Services::live(), nullptr);
    return *controller;
}

WidgetController* WidgetController::create(QQmlEngine*, QJSEngine*) {
    // The one controller is shared with C++ code, so no QML engine may delete it.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QQmlEngine& WidgetController::engine() {
    if (!m_engine) m_engine = new QQmlEngine(this);
    return *m_engine;
}

QObject* WidgetController::liveConsent() const {
    return &AgentLiveConsent::shared();
}

bool WidgetController::placesWindows() const {
    return platform::placesWindows();
}

// ---- Forms ----

void WidgetController::setForm(std::optional<WidgetForm> form) {
    // Setting the same form again emits nothing, so a form that is rebuilt causes no change
    // signal.
    if (m_form == form) return;
    m_form = form;
    Q_EMIT formChanged();
}

void WidgetController::showForm(WidgetForm form) {
    switch (form) {
    case WidgetForm::notch:
        showNotch();
        return;
    case WidgetForm::floating:
        showFloating();
        return;
    case WidgetForm::status:
        showStatus();
        return;
    }
}

// An installed hook takes over completely and is told whether to notify; the direct call is only
// the fallback.
void WidgetController::revokeLiveAccess(bool notify) {
    if (const auto& revoke = AgentHooks::shared().revokeLiveContextAccess)
        revoke(notify);
    else
        AgentLiveConsent::shared().revoke();
}

// With remember false the form changes for now, while m_lastChosen and the stored value keep the
// user's choice. Turning the widget off also withdraws live access, and stores an empty string
// when it is to be remembered.
void WidgetController::show(std::optional<WidgetForm> form, bool remember) {
    if (!form) {
        revokeLiveAccess(false);
        hide();
        if (remember) UserDefaults::standard()->setValue(widgetForm::key, QString());
        setForm(std::nullopt);
        return;
    }
    hide();
    if (remember) {
        m_lastChosen = form;
        UserDefaults::standard()->setValue(widgetForm::key, widgetForm::rawValue(*form));
    }
    setForm(form);
    startClock();
    showForm(*form);
}

void WidgetController::show(const QString& form) {
    show(widgetForm::fromRawValue(form), true);
}

// Removes only windows, the tray item and the click watchers. m_form, m_lastChosen, m_raised and
// the clock are left to the caller, so a caller must set the form itself. Calling it with nothing
// shown does no harm to the pointers, as each is checked or may be null.
void WidgetController::hide() {
    delete m_outsideClick;
    m_outsideClick = nullptr;
    if (m_localClick) {
        qApp->removeEventFilter(this);
        m_localClick = false;
    }
    if (m_panel) m_panel->orderOut();
    m_panel.reset();
    delete m_statusTicker;
    m_statusTicker = nullptr;
    if (m_statusItem) {
        m_statusItem->hide();
        // Hidden at once but deleted later, so a hide() running inside one of the icon's own
        // signals doesn't destroy the sender.
        m_statusItem->deleteLater();
        m_statusItem = nullptr;
    }
    m_popover.reset();
}

// Does nothing when a form is already shown or none was chosen, so it can't override a form set
// earlier.
void WidgetController::restore() {
    if (m_form || !m_lastChosen) return;
    show(m_lastChosen, true);
    startMenuBarWatch();
}

void WidgetController::startMenuBarWatch() {
    if (m_menuBarWatch) return;
    m_menuBarWatch = true;
    async::detach(widgetRepeat(QPointer<WidgetController>(this), m_services.clock, std::chrono::seconds(2),
                               [](WidgetController& controller) { controller.followMenuBar(); }),
                  QStringLiteral("виджет: строка меню"), this);
    // The loop sleeps two seconds before its first call; this one sets the right form at once.
    followMenuBar();
}

// Only a widget that is off or in the tray is replaced by the floating card. A notch or floating
// widget is already on screen and just comes to the front, without m_raised, so that lowering
// later leaves it alone. m_lastChosen stays unchanged, since it is the way back.
void WidgetController::raiseForAttention() {
    if (!m_form || m_form == WidgetForm::status) {
        hide();
        setForm(WidgetForm::floating);
        startClock();
        showFloating();
        m_raised = true;
        Trace::write(Trace::Kind::state,
                     QStringLiteral("виджет поднят поверх всего: в строке меню его сейчас не видно"));
        return;
    }
    if (m_panel) m_panel->orderFront();
}

// Undoes a raise and nothing else. If no form was ever chosen, the widget goes off again and live
// access is withdrawn with it.
void WidgetController::lowerAfterAttention() {
    if (!m_raised) return;
    m_raised = false;
    if (!m_lastChosen) {
        revokeLiveAccess(false);
        hide();
        setForm(std::nullopt);
        return;
    }
    hide();
    setForm(m_lastChosen);
    startClock();
    showForm(*m_lastChosen);
}

void WidgetController::followMenuBar() {
    // Tests the chosen form rather than m_form, which is floating for as long as the hidden bar
    // keeps the card out.
    if (m_lastChosen != WidgetForm::status) return;
    if (menuBarHidden()) {
        // This runs at every poll; without the return the card would be torn down and built anew
        // every two seconds.
        if (m_form == WidgetForm::floating) return;
        hide();
        setForm(WidgetForm::floating);
        startClock();
        showFloating();
        m_raised = true;
        Trace::write(Trace::Kind::state, QStringLiteral("строка меню спрятана - вышел плавающий виджет"));
        return;
    }
    // Only a card that was raised goes back to the tray.
    if (m_raised && m_form == WidgetForm::floating) {
        m_raised = false;
        hide();
        setForm(WidgetForm::status);
        startClock();
        showStatus();
        Trace::write(Trace::Kind::state, QStringLiteral("строка меню вернулась - виджет ушёл обратно в неё"));
    }
}

void WidgetController::watchWindow() {
    if (m_windowWatch) return;
    m_windowWatch = true;
    qApp->installEventFilter(this);
    // Windows that already exist may have had their Show event before the filter was installed, so
    // they are added directly.
    for (QWindow* window : QGuiApplication::topLevelWindows())
        watch(window);
    // The application also becomes inactive when another one comes to the front, so during a
    // recording that alone brings the widget up. Nothing is lowered here; that follows from a
    // window's state change.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationInactive || !m_recording.isRecording()) return;
        raiseForAttention();
        Trace::write(Trace::Kind::state, QStringLiteral("окно свернули во время записи - вышел виджет"));
    });
}

// Show can arrive many times for one window, and a second connection would handle each state
// change twice. The QPointer entries turn null when their window is deleted, so a new window at
// the same address isn't mistaken for a watched one.
void WidgetController::watch(QWindow* window) {
    for (const QPointer<QWindow>& watched : std::as_const(m_watchedWindows))
        if (watched == window) return;
    m_watchedWindows.append(window);
    connect(window, &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
        if (state == Qt::WindowMinimized) {
            if (!m_recording.isRecording()) return;
            raiseForAttention();
            Trace::write(Trace::Kind::state, QStringLiteral("окно свернули во время записи - вышел виджет"));
            return;
        }
        // Any state but minimized ends the raise, with or without a recording; with nothing raised
        // the call has no effect.
        lowerAfterAttention();
    });
}

// Sees the events of the whole application and returns false, so each goes on to its receiver. The
// isWindowType() test makes the cast to QWindow valid and counts a press once, at the window, not
// again at the items inside it. The collapse waits for the next turn of the event loop, after the
// press has been delivered.
bool WidgetController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWindowType()) {
        auto* window = static_cast<QWindow*>(watched);
        // The widget's own windows are not watched: only the application's.
        const bool own = (m_panel && m_panel->window() == window) || (m_popover && m_popover->window() == window);
        if (window->isTopLevel() && !own && m_windowWatch) watch(window);
    }
    // Without a global view of the mouse, presses in our own windows still collapse the card.
    if (m_localClick && event->type() == QEvent::MouseButtonPress && watched->isWindowType() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        QTimer::singleShot(0, this, [this] { collapseOutsideQuickPanel(); });
    return false;
}

// For the tray form, visible means an open popover; the other forms count as visible whenever they
// are not collapsed.
bool WidgetController::isPanelVisible() const {
    if (!m_form) return false;
    if (m_form == WidgetForm::status) return m_popover && m_popover->isVisible();
    return m_layout.mode() != WidgetMode::collapsed;
}

// ---- Size mode ----

void WidgetController::setMode(WidgetMode mode) {
    if (m_layout.mode() == mode) return;
    if (mode != WidgetMode::collapsed) {
        callHook(AgentHooks::shared().markSeen);
        // Going from chat to compact lands on the search page, whatever page was set before.
        if (mode == WidgetMode::compact && m_layout.mode() == WidgetMode::chat && m_layout.page() != WidgetPage::search)
            m_layout.setPage(WidgetPage::search);
    }
    // Must precede setMode() on the layout, which overwrites the mode. After chat, collapse and
    // toggle(), the widget is thus back in chat.
    if (mode == WidgetMode::collapsed) m_layout.setLastOpenMode(m_layout.mode());
    m_layout.setScopeOpen(false);
    m_layout.setMode(mode);
    if (mode == WidgetMode::collapsed && m_panel) m_panel->resignKey();
    if (m_form == WidgetForm::floating) fitFloatingContent(true);
}

void WidgetController::setModeName(const QString& mode) {
    if (const auto value = WidgetLayout::modeFromName(mode)) setMode(*value);
}

void WidgetController::toggle() {
    setMode(m_layout.mode() == WidgetMode::collapsed ? m_layout.lastOpenMode() : WidgetMode::collapsed);
}

// ---- Clock ----

void WidgetController::startClock() {
    // An existing ticker is kept, so changing forms doesn't move m_clockStart, from which the demo
    // seconds are counted.
    if (m_ticker) return;
    observeRecording();
    m_clockStart = m_services.clock.now();
    m_ticker = new QTimer(this);
    m_ticker->setInterval(1000);
    m_ticker->setTimerType(Qt::CoarseTimer);
    connect(m_ticker, &QTimer::timeout, this, &WidgetController::tick);
    m_ticker->start();
}

void WidgetController::tick() {
    if (!m_recording.isRecording()) return;
    const QDateTime now = m_services.clock.now();
    // The recorder's own count comes first. Without one, only the demo supplies seconds, from
    // m_clockStart: 7900 ms gives 7. Otherwise the seconds shown stay as they are.
    std::optional<int> seconds = m_services.recordedSeconds ? m_services.recordedSeconds(now) : std::nullopt;
    if (!seconds) {
        if (!m_services.demo || !m_services.demo()) return;
        seconds = int(m_clockStart.msecsTo(now) / 1000);
    }
    m_recording.setSeconds(*seconds);
}

void WidgetController::observeRecording() {
    if (m_observing) return;
    m_observing = true;
    connect(&m_recording, &RecordingState::isRecordingChanged, this, [this] {
        // Put off to the next turn of the event loop, so that the code changing the state can
        // finish. recordingChanged() therefore checks isRecording() again, as the recording may
        // have ended by then.
        QTimer::singleShot(0, this, [this] { recordingChanged(); });
    });
}

// Clears what the previous recording left on the saved page before showing the record page. Only a
// collapsed widget is opened; a larger one keeps its size. Since that opening starts from
// collapsed, setMode() doesn't replace the page just set.
void WidgetController::recordingChanged() {
    if (!m_recording.isRecording()) return;
    m_layout.setSavedRecord(std::nullopt);
    m_layout.setSavedMoment(std::nullopt);
    m_layout.setSavedNote(QString());
    m_layout.setSavedReason(QString());
    m_layout.setPage(WidgetPage::record);
    if (m_layout.mode() == WidgetMode::collapsed) setMode(WidgetMode::compact);
}

void WidgetController::rehearse() {
    // The demo flag is read once, here; the loop then runs for as long as the controller lives.
    if (!m_services.demo || !m_services.demo()) return;
    async::detach(widgetRepeat(QPointer<WidgetController>(this), m_services.clock, std::chrono::seconds(3),
                               [](WidgetController& controller) {
                                   WidgetLayout& layout = controller.m_layout;
                                   controller.setMode(layout.mode() == WidgetMode::collapsed ? layout.lastOpenMode()
                                                                                           : WidgetMode::collapsed);
                               }),
                  QStringLiteral("виджет: показ"), this);
}

// Fills the saved page before the record has a number: the last mark, its note if there is one,
// and the reason. The session's id is kept as pending until recordArchived() brings the number for
// it. In chat mode the page is left alone.
void WidgetController::recordStopped(const std::optional<QString>& reason) {
    const std::optional<int> mark = m_recording.lastMark();
    m_layout.setSavedMoment(mark);
    QString note;
    if (mark) {
        const auto found = m_recording.markNotes().find(*mark);
        if (found != m_recording.markNotes().end()) note = found->second;
    }
    m_layout.setSavedNote(note);
    m_layout.setSavedReason(reason.value_or(QString()));
    m_layout.setPendingSession(m_services.sessionID ? m_services.sessionID() : std::nullopt);
    m_layout.setSavedRecord(std::nullopt);
    if (m_layout.mode() != WidgetMode::chat && m_layout.page() != WidgetPage::saved)
        m_layout.setPage(WidgetPage::saved);
}

void WidgetController::recordArchived(int record, const std::optional<QString>& session) {
    // The id must match the pending one, so a late archive of an earlier recording can't be shown
    // as this one. A call without an id is ignored.
    if (session && session == m_layout.pendingSession()) m_layout.setSavedRecord(record);
}

// With a saved record already known, the page stays. Otherwise the session is no longer awaited, a
// later recordArchived() for it finds no match, and the saved page gives way to search.
void WidgetController::stopHandedOver() {
    if (m_layout.savedRecord()) return;
    m_layout.setPendingSession(std::nullopt);
    if (m_layout.page() == WidgetPage::saved) m_layout.setPage(WidgetPage::search);
}

// ---- For the views ----

QString WidgetController::agentPeek() const {
    // The hook may be unset; the view then gets an empty string, the same as for no title.
    const auto& peek = AgentHooks::shared().peekTitle;
    return peek ? peek().value_or(QString()) : QString();
}

int WidgetController::agentUnread() const {
    const auto& unread = AgentHooks::shared().unread;
    return unread ? unread() : 0;
}

bool WidgetController::callOffering() const {
    const auto& offering = ShellHooks::shared().callOffering;
    return offering && offering();
}

void WidgetController::shoot() {
    const std::optional<QString> folder = m_services.sessionFolder ? m_services.sessionFolder() : std::nullopt;
    m_recording.shoot(folder, m_services.sessionFolder);
}

// Gives the keyboard to whichever of the two panels holds the item. A null object, one that is no
// QQuickItem or an item outside a window is ignored.
void WidgetController::takeKeyboard(QObject* item) {
    auto* quick = qobject_cast<QQuickItem*>(item);
    if (!quick || !quick->window()) return;
    for (WidgetPanel* panel : {m_panel.get(), m_popover.get()})
        if (panel && panel->window() == quick->window()) panel->becomeKey();
}

void WidgetController::releaseKeyboard(QObject* item) {
    auto* quick = qobject_cast<QQuickItem*>(item);
    if (!quick || !quick->window()) return;
    for (WidgetPanel* panel : {m_panel.get(), m_popover.get()})
        if (panel && panel->window() == quick->window()) panel->resignKey();
}

} // namespace sorvel::proto
