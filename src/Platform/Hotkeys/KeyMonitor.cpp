/*
 * Listens to raw key events on the X root window and splits them into modifier changes and
 * ordinary key presses. start() opens the connection, checks the XInput version and selects the
 * events; from then on the socket notifier drives readEvents(). Each event's keycode is looked up
 * in the keyboard map: a modifier updates the held map and is signalled when that map changes,
 * while an ordinary press is signalled with the flags gathered from it. The lookups need the open
 * connection and answer 0 or an empty string before start() has succeeded.
 */
#include "Platform/Hotkeys/KeyMonitor.h"

#include "Platform/Hotkeys/KeyGrab.h"
#include "Platform/Hotkeys/MacKeyCodes.h"

#include <QSocketNotifier>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace sorvel::platform {

KeyMonitor::KeyMonitor(QString displayName, QObject* parent)
    : QObject(parent)
    , m_displayName(std::move(displayName)) {}

KeyMonitor::~KeyMonitor() {
    delete m_notifier;
    if (m_display) XCloseDisplay(m_display);
}

// The connection goes into m_display only after every check has passed, so listening() stays false
// on failure and start() can be called again. A second call after success changes nothing.
KeyMonitor::Outcome KeyMonitor::start() {
    if (m_display) return Outcome::listening;
    if (KeyGrab::waylandSession()) return Outcome::wayland;
    const QByteArray name = m_displayName.toLocal8Bit();
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display) return Outcome::noDisplay;
    int event = 0, error = 0;
    // Raw events reach the root window whatever holds a grab from XInput 2.1 on.
    int major = 2, minor = 2;
    // XIQueryVersion writes back what the server supports: 2.0 is turned away, 2.1 and 2.2 pass.
    // The opcode stored here is what readEvents() later matches events against.
    if (!XQueryExtension(display, "XInputExtension", &m_opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) {
        XCloseDisplay(display);
        return Outcome::noExtension;
    }
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    // Master devices only: selecting all devices would also bring the reports of the physical
    // keyboards behind them.
    XIEventMask events{XIAllMasterDevices, int(sizeof(mask)), mask};
    XISelectEvents(display, DefaultRootWindow(display), &events, 1);
    // Nothing here waits for a reply, so the selection would otherwise sit in the output buffer.
    XFlush(display);
    m_display = display;
    m_notifier = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KeyMonitor::readEvents);
    return Outcome::listening;
}

std::uint32_t modifierFlagOfKeysym(unsigned long keysym) {
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R: return MacKeyCodes::shiftFlag;
    case XK_Control_L:
    case XK_Control_R: return MacKeyCodes::controlFlag;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift: return MacKeyCodes::optionFlag;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Hyper_L:
    case XK_Hyper_R: return MacKeyCodes::commandFlag;
    default: return 0;
    }
}

std::uint32_t KeyMonitor::modifierFlag(std::uint16_t evdevCode) const {
    // Group 0, level 0 is the key's unshifted symbol, so the answer does not depend on what else
    // is held.
    return m_display ? modifierFlagOfKeysym(XkbKeycodeToKeysym(m_display, KeyCode(evdevCode + 8), 0, 0)) : 0;
}

QString KeyMonitor::keyName(std::uint16_t evdevCode) const {
    if (!m_display) return {};
    const KeySym sym = XkbKeycodeToKeysym(m_display, KeyCode(evdevCode + 8), 0, 0);
    if (sym == NoSymbol) return {};
    // Latin-1 keysyms are their own code points; 0x01xxxxxx ones carry the code point.
    char32_t point = 0;
    // Keysym 0x61 gives "a", shown as "A"; 0x010020ac gives U+20AC. A function key such as F5 lies
    // outside both ranges and gets its keysym name.
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) point = char32_t(sym);
    else if ((sym & 0xff000000) == 0x01000000) point = char32_t(sym & 0x00ffffff);
    if (point != 0) return QString::fromUcs4(&point, 1).toUpper();
    const char* named = XKeysymToString(sym);
    return named ? QString::fromLatin1(named) : QString();
}

std::uint32_t KeyMonitor::heldFlags() const {
    std::uint32_t flags = 0;
    // Left and right Shift are separate entries with one flag, so letting go of one keeps the flag
    // while the other is down.
    for (const auto& [code, flag] : m_held) flags |= flag;
    return flags;
}

void KeyMonitor::readEvents() {
    while (m_display && XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        // XGetEventData comes last because data it has fetched must be freed, and the skipped
        // events never reach XFreeEventData.
        if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie))
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const bool press = cookie->evtype == XI_RawKeyPress;
        const bool release = cookie->evtype == XI_RawKeyRelease;
        // The code is copied out before the cookie's data is freed. Detail 38 becomes evdev 30;
        // anything below 8 becomes 0 and is skipped.
        const std::uint16_t code = raw->detail >= 8 ? std::uint16_t(raw->detail - 8) : 0;
        XFreeEventData(m_display, cookie);
        if ((!press && !release) || code == 0) continue;
        const std::uint32_t flag = modifierFlag(code);
        if (flag != 0) {
            // A repeated press, or the release of a key that was already down when listening
            // began, leaves the map unchanged and emits nothing.
            const bool changed = press ? m_held.emplace(code, flag).second : m_held.erase(code) > 0;
            if (changed) Q_EMIT modifiersChanged(code, heldFlags());
        } else if (press) {
            Q_EMIT keyDown(code, heldFlags());
        }
    }
}

} // namespace sorvel::platform
