/*
 * Turns key events into starts, stops and cancellations of dictation. Keys come from a system-wide
 * monitor or, where that cannot listen, from an event filter on the application's own windows, and
 * both feed handle(). A combination with an ordinary key is also registered with SystemHotkey,
 * whose press and release call begin() and end() directly. While a new combination is being
 * recorded, handle() passes events to capture() instead. The phase kept by Dictation decides what
 * an event may do, so a repeated press starts no second session. Monitoring begins with install().
 */
#include "Dictation/DictationHotkey.h"

#include "Dictation/Dictation.h"
#include "Dictation/DictationEngine.h"
#include "Dictation/DictationHooks.h"
#include "Dictation/DictationInsert.h"
#include "Dictation/SystemHotkey.h"
#include "Journal/Trace.h"
#include "Platform/Hotkeys/KeyMonitor.h"
#include "Platform/Hotkeys/MacKeyCodes.h"
#include "Services/TransientNotice.h"
#include "Services/ShellHooks.h"
#include "SorvelStorage/Async/Detach.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <ctime>

namespace sorvel::proto {

namespace {

using Kind = SystemDictationPhase::Kind;
namespace MacKeyCodes = platform::MacKeyCodes;

// These are Mac key codes, the numbering into which key events are translated before they reach
// handle().
constexpr std::uint16_t escapeKey = 53;
constexpr std::uint16_t leftShiftKey = 56;
constexpr std::uint16_t rightShiftKey = 60;
// Serves two purposes that must agree: a hold shorter than this is dropped as an accidental tap,
// and the pill waits 300 ms before it appears, so a quick tap does not flash it.
constexpr double tapSeconds = 0.3;

// A monotonic clock, so setting the system time during a hold cannot change its measured length.
// 12 s and 500000000 ns give 12.5.
double processUptime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Keys that write nothing visible get a fixed sign or word. Others are named by the text they
// produce, in capitals, with a general word when there is no text or no way to ask for it.
QString nameOf(const DictationKeyEvent& event) {
    switch (event.keyCode) {
    case 36: return QStringLiteral("⏎");
    case 48: return QStringLiteral("⇥");
    case 49: return QStringLiteral("Пробел");
    case 51: return QStringLiteral("⌫");
    default: break;
    }
    const QString written = event.characters ? event.characters().toUpper() : QString();
    return written.isEmpty() ? QStringLiteral("клавиша") : written;
}

// The Mac flag of a modifier key in our own window's events.
std::uint32_t qtModifierFlag(int key) {
    switch (key) {
    case Qt::Key_Shift: return HotCombo::shift;
    case Qt::Key_Control: return HotCombo::control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return HotCombo::option;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return HotCombo::command;
    default: return 0;
    }
}

// Silent until the shell has filled in the tapSound hook.
void tapChirp() {
    if (const auto& tap = ShellHooks::shared().tapSound) tap(QStringLiteral("tap_chirp"));
}

} // namespace


DictationHotkey& DictationHotkey::shared() {
    // Lives as long as the application.
    static DictationHotkey* instance = new DictationHotkey(Dictation::shared(), DictationWidgetPresentationClient::live());
    return *instance;
}

DictationHotkey* DictationHotkey::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine could delete an object that C++ code goes on using.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

// An empty uptime falls back to the monotonic clock and a null hotkey to the shared one. The
// constructor restores the stored combination but listens to nothing yet.
DictationHotkey::DictationHotkey(Dictation& dictation, DictationWidgetPresentationClient widget, Uptime uptime,
                                 SystemHotkey* hotkey, QString displayName, QObject* parent)
    : QObject(parent)
    , m_dictation(dictation)
    , m_widget(std::move(widget))
    , m_uptime(uptime ? std::move(uptime) : Uptime(&processUptime))
    , m_hotkey(hotkey ? hotkey : &SystemHotkey::shared())
    , m_displayName(std::move(displayName))
    , m_combo(HotCombo::restored()) {
    m_waiting.setSingleShot(true);
    m_waiting.setInterval(int(tapSeconds * 1000));
    connect(&m_waiting, &QTimer::timeout, this, [this] {
        // The session may have ended or begun finishing by the time the timer fires, hence the
        // check.
        if (engaged()) m_widget.show();
    });
}

DictationHotkey::~DictationHotkey() {
    // At shutdown the application object may already be gone.
    if (m_localFilter && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool DictationHotkey::listeningEverywhere() const {
    return m_monitor && m_monitor->listening();
}

// Later calls do nothing. The key source is settled before registerWithSystem(), because the
// notice about a taken combination depends on listeningEverywhere().
void DictationHotkey::install() {
    if (m_installed) return;
    m_installed = true;
    m_monitor = new platform::KeyMonitor(m_displayName, this);
    if (m_monitor->start() == platform::KeyMonitor::Outcome::listening) {
        // The one source while it runs, so no key is handled twice.
        connect(m_monitor, &platform::KeyMonitor::keyDown, this, [this](std::uint16_t code, std::uint32_t flags) {
            const std::optional<std::uint16_t> mac = MacKeyCodes::macKeyCode(code);
            // The hot key's own key and its repeats are the combination, not a key typed over it.
            if (!mac || (m_combo.key && *mac == *m_combo.key)) {
                // A key without a Mac code cannot be passed to handle(), yet it still counts as
                // typing over the dictation. During recording of a combination it is ignored.
                if (!mac && engaged() && !m_recording) cancel();
                return;
            }
            handle({DictationKeyEvent::Type::keyDown, *mac, flags,
                    [monitor = QPointer(m_monitor), code] { return monitor ? monitor->keyName(code) : QString(); }});
        });
        connect(m_monitor, &platform::KeyMonitor::modifiersChanged, this,
                [this](std::uint16_t code, std::uint32_t flags) {
                    // Passed on even without a Mac code, since a combination that is not tied to
                    // one side is judged by the flags alone.
                    handle({DictationKeyEvent::Type::flagsChanged, MacKeyCodes::macKeyCode(code).value_or(0), flags, {}});
                });
    } else if (QCoreApplication::instance()) {
        delete m_monitor;
        // Clearing the pointer makes listeningEverywhere() false from here on.
        m_monitor = nullptr;
        m_localFilter = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Lets a session whose level stream ended finish as if the key had been released. end()
    // ignores the call unless that session is still the current one and engaged.
    DictationEngine::shared().autoStopped = [self = QPointer(this)](whisper::DictationSessionID session) {
        if (self) self->end(session);
    };
    registerWithSystem();
    Trace::write(Trace::Kind::state, QStringLiteral("диктовка: клавиши во всей системе - ") +
                                         (listeningEverywhere() ? QStringLiteral("слышим") : QStringLiteral("нет доступа")) +
                                         QStringLiteral(", сочетание ") + m_combo.label());
}

bool DictationHotkey::eventFilter(QObject* watched, QEvent* event) {
    // Our own windows' keys, where the keyboard of the whole screen is out of reach. Every key
    // event passes each window it travels through: only the one for the window itself counts.
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWindowType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->isAutoRepeat()) return false;
    const bool press = event->type() == QEvent::KeyPress;
    // Native scan codes on X11 and Wayland are 8 above the kernel's key codes, so 38 becomes 30.
    // Values under 8 are refused, as the subtraction would wrap around in 16 bits.
    const std::optional<std::uint16_t> mac =
        key->nativeScanCode() >= 8 ? MacKeyCodes::macKeyCode(std::uint16_t(key->nativeScanCode() - 8)) : std::nullopt;
    if (const std::uint32_t flag = qtModifierFlag(key->key())) {
        // The held modifiers are tallied here from presses and releases, to give handle() the same
        // kind of flags as the monitor does.
        m_localFlags = press ? (m_localFlags | flag) : (m_localFlags & ~flag);
        handle({DictationKeyEvent::Type::flagsChanged, mac.value_or(0), m_localFlags, {}});
    } else if (press && mac) {
        handle({DictationKeyEvent::Type::keyDown, *mac, m_localFlags, [text = key->text()] { return text; }});
    }
    // The event is never consumed, so the focused field still receives the key.
    return false;
}

void DictationHotkey::registerWithSystem() {
    // The hot key object may outlive this one, so its callbacks hold a QPointer.
    m_hotkey->onPress = [self = QPointer(this)] {
        if (self) self->begin();
    };
    m_hotkey->onRelease = [self = QPointer(this)] {
        if (self) self->end(std::nullopt);
    };
    // A combination of modifiers alone is recognised in handle() from the flags, so an earlier
    // registration is dropped and none takes its place.
    if (!m_combo.key) {
        if (m_hotkey->isRegistered()) m_hotkey->unregister();
        return;
    }
    // A Wayland session refuses every combination: no program holds it, so no notice says so.
    if (!m_hotkey->registerKey(*m_combo.key, m_combo.flags) && listeningEverywhere())
        TransientNotice::show(QStringLiteral("Это сочетание уже занято другой программой"));
}

void DictationHotkey::setCombo(const HotCombo& combo) {
    if (combo == m_combo) return;
    m_combo = combo;
    m_combo.store();
    Trace::write(Trace::Kind::action, QStringLiteral("диктовка: сочетание ") + m_combo.label());
    emit comboChanged();
    registerWithSystem();
}

void DictationHotkey::setRecording(bool recording) {
    if (recording == m_recording) return;
    m_recording = recording;
    // What was held is forgotten, so the next recording cannot pick up modifiers from this one.
    if (!recording) {
        m_pending = 0;
        m_pendingSide.reset();
    }
    Trace::write(Trace::Kind::state, recording ? QStringLiteral("диктовка: жду новое сочетание")
                                               : QStringLiteral("диктовка: запись сочетания закончена"));
    emit recordingChanged();
}

// The phases in which a release or an overlaid key still has something to end. A failed start
// counts, so that releasing the key still goes through stopSystem(). A session already finishing
// or cancelling does not.
bool DictationHotkey::engaged() const {
    const Kind kind = m_dictation.systemPhase().kind;
    return kind == Kind::starting || kind == Kind::recording || kind == Kind::failed;
}

void DictationHotkey::handle(const DictationKeyEvent& event) {
    if (m_recording) {
        capture(event);
        return;
    }
    // Our own paste's Ctrl and V start and cancel nothing.
    if (DictationInsert::typedRecently()) return;
    if (event.type == DictationKeyEvent::Type::keyDown) {
        if (m_dictation.systemPhase().kind != Kind::idle) cancel();
        return;
    }
    // A combination tied to one side listens to that physical key only. One with an ordinary key
    // is left to SystemHotkey, and an empty one would match any flags.
    if (m_combo.side) {
        if (event.keyCode != *m_combo.side) return;
    } else if (m_combo.key || m_combo.count() == 0) {
        return;
    }
    // Further modifiers do not spoil the match: with Ctrl and Alt chosen, Ctrl, Alt and Shift
    // together still count as held, while Ctrl alone ends the dictation.
    if ((event.flags & HotCombo::mask & m_combo.flags) == m_combo.flags) begin();
    else end(std::nullopt);
}

// An ordinary key with a modifier is accepted at once. Modifiers alone are accepted when the last
// of them is released, since until then another key may still follow.
void DictationHotkey::capture(const DictationKeyEvent& event) {
    if (event.type == DictationKeyEvent::Type::keyDown) {
        if (event.keyCode == escapeKey) {
            setRecording(false);
            return;
        }
        // Recording stays on after the refusal, so another combination can be tried straight away.
        if ((event.flags & HotCombo::typingModifiers) == 0) {
            TransientNotice::show(
                QStringLiteral("К клавише нужен Super, Alt, Ctrl или Shift - иначе она будет печататься"));
            return;
        }
        HotCombo combo;
        combo.flags = event.flags & HotCombo::typingModifiers;
        combo.key = event.keyCode;
        combo.keyName = nameOf(event);
        setCombo(combo);
        setRecording(false);
        confirm();
        return;
    }
    const std::uint32_t held = event.flags & HotCombo::mask;
    HotCombo holding;
    holding.flags = held;
    if (holding.count() >= 1) {
        // Letting go of some while others stay held counts as holding what is left.
        m_pending = held;
        m_pendingSide = holding.count() == 1 ? std::optional<std::uint16_t>(event.keyCode) : std::nullopt;
        holding.side = m_pendingSide;
        Trace::write(Trace::Kind::state, QStringLiteral("диктовка: держат ") + holding.label());
        return;
    }
    // Nothing was held since recording began, as when a modifier pressed earlier is let go.
    if (m_pending == 0) return;
    HotCombo combo;
    combo.flags = m_pending;
    combo.side = m_pendingSide;
    setCombo(combo);
    setRecording(false);
    confirm();
}

void DictationHotkey::confirm() {
    tapChirp();
    QString suffix;
    if (m_combo.side == rightShiftKey) suffix = QStringLiteral(" · заглавные набирай левым");
    else if (m_combo.side == leftShiftKey) suffix = QStringLiteral(" · заглавные набирай правым");
    TransientNotice::show(QStringLiteral("Сочетание диктовки: ") + m_combo.label() + suffix);
}

// Starts only from idle, which absorbs repeated presses and further modifier events during a hold.
void DictationHotkey::begin() {
    if (m_dictation.systemPhase().kind != Kind::idle) return;
    // The key is heard everywhere, also while the window is locked: what is said then must not
    // be taken down and pasted for whoever sits at the computer.
    if (const auto& locked = DictationHooks::shared().locked; locked && locked()) {
        // The journal gets one line for a run of presses while locked. The next press that finds
        // the lock open arms it again.
        if (!m_lockSaid)
            Trace::write(
                Trace::Kind::state,
                QStringLiteral("диктовка: SORVEL заперт - сочетание не действует, пока его не откроют"));
        m_lockSaid = true;
        return;
    }
    m_lockSaid = false;
    Trace::write(Trace::Kind::state, QStringLiteral("диктовка: нажали ") + m_combo.label());
    m_dictation.startSystem();
    m_heldSince = m_uptime();
    m_waiting.start();
}

// No session means the key was released; a given one means its level stream ended, and it must
// still be the current session.
void DictationHotkey::end(std::optional<whisper::DictationSessionID> expected) {
    m_waiting.stop();
    if (!engaged()) return;
    if (expected && m_dictation.systemPhase().session != *expected) return;
    // Pressed at 10.0 and released at 10.2 is a tap and is cancelled without recognition; released
    // at 10.5 goes on to recognition.
    if (m_heldSince && m_uptime() - *m_heldSince < tapSeconds) {
        m_heldSince.reset();
        m_dictation.cancelSystem();
        m_widget.hide();
        return;
    }
    m_heldSince.reset();
    Trace::write(Trace::Kind::state, QStringLiteral("диктовка: отпустили"));
    // Shown here too, because the waiting timer was stopped above and may not have fired yet.
    m_widget.show();
    // The lambda captures nothing: its closure is gone after this statement, while parameters live
    // on in the coroutine during the wait.
    async::detach(
        [](QPointer<DictationHotkey> self, Dictation* dictation) -> QCoro::Task<> {
            auto stopping = dictation->stopSystem();
            const bool nothingToShow = co_await std::move(stopping);
            // The hotkey may have been destroyed while the text was being recognised and
            // delivered.
            if (!self) co_return;
            if (nothingToShow) self->m_widget.hide();
            else self->m_widget.linger();
        }(QPointer(this), &m_dictation),
        QStringLiteral("диктовка: отпустили"));
}

// Also stops the waiting timer, so the pill cannot appear after the session is dropped. Text that
// is already being finished is left alone, since that phase is not engaged.
void DictationHotkey::cancel() {
    m_waiting.stop();
    if (!engaged()) return;
    Trace::write(Trace::Kind::state, QStringLiteral("диктовка: отменил - нажали обычную клавишу поверх"));
    m_heldSince.reset();
    m_dictation.cancelSystem();
    m_widget.hide();
}

} // namespace sorvel::proto
