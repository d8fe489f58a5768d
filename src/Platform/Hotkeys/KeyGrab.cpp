/*
 * Registers one key combination on the X root window and turns its events into pressed and
 * released signals. A call to grab() first drops the previous grab, opens the connection on first
 * use, and then sends its requests between two XSync calls so that their errors reach a temporary
 * handler. Socket activity, or a zero timer after a successful grab, leads to readEvents(), which
 * drains Xlib's queue. The stored keycode doubles as the mark of a held grab: while it is zero,
 * release, ungrabbing and event delivery do nothing.
 */
#include "Platform/Hotkeys/KeyGrab.h"

#include <QSocketNotifier>
#include <QTimer>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace sorvel::platform {

namespace {

// The error a synchronous check collects; Xlib's handler is process-wide, so it is set only for
// the span of one check, on the thread that owns the connection.
Display* checkedDisplay = nullptr;
int checkedError = 0;

int collectError(Display* display, XErrorEvent* error) {
    // The first error wins, so four refused variants still give one code.
    if (display == checkedDisplay && checkedError == 0) checkedError = error->error_code;
    return 0;
}

} // namespace

KeyGrab::KeyGrab(QString displayName, QObject* parent)
    : QObject(parent)
    , m_displayName(std::move(displayName)) {}

KeyGrab::~KeyGrab() {
    if (!m_display) return;
    // The notifier watches the connection's descriptor, so it goes before the connection closes.
    delete m_notifier;
    ungrabAll();
    XCloseDisplay(m_display);
}

bool KeyGrab::waylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool KeyGrab::open() {
    if (m_display) return true;
    const QByteArray name = m_displayName.toLocal8Bit();
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!m_display) return false;
    Bool supported = False;
    // Without this mode the server sends a release and a press for each repeat, and readEvents()
    // would signal both.
    m_detectableRepeat = XkbSetDetectableAutoRepeat(m_display, True, &supported) && supported;
    m_numLock = XkbKeysymToModifiers(m_display, XK_Num_Lock);
    // With no modifier bound to Num Lock, a zero here would make the Num Lock variants duplicates
    // of the others.
    if (m_numLock == 0) m_numLock = Mod2Mask;
    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KeyGrab::readEvents);
    return true;
}

KeyGrab::Result KeyGrab::grab(std::uint16_t evdevCode, unsigned modifiers) {
    release();
    if (waylandSession()) return {Outcome::wayland};
    if (!open()) return {Outcome::noDisplay};
    // Evdev code 47 becomes X keycode 55.
    const unsigned keycode = unsigned(evdevCode) + 8;
    int low = 0, high = 0;
    XDisplayKeycodes(m_display, &low, &high);
    if (int(keycode) < low || int(keycode) > high) return {Outcome::unknownKey};

    // Errors of earlier requests go to the previous handler, so collectError sees only those of
    // the grabs below.
    XSync(m_display, False);
    checkedDisplay = m_display;
    checkedError = 0;
    XErrorHandler previous = XSetErrorHandler(collectError);
    const Window root = DefaultRootWindow(m_display);
    for (const unsigned locks : {0u, unsigned(LockMask), m_numLock, unsigned(LockMask) | m_numLock})
        XGrabKey(m_display, int(keycode), modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    // XGrabKey only queues a request; this round trip brings its errors in before checkedError is
    // read.
    XSync(m_display, False);
    const int error = checkedError;
    XSetErrorHandler(previous);
    checkedDisplay = nullptr;

    // Stored even after an error, because release() does nothing while the keycode is 0.
    m_keycode = keycode;
    m_modifiers = modifiers;
    if (error != 0) {
        // Some variants may have been taken before the refusal: none stays.
        release();
        return {Outcome::refused, error};
    }
    // XSync may have read events the notifier will not announce again.
    QTimer::singleShot(0, this, &KeyGrab::readEvents);
    return {Outcome::grabbed};
}

void KeyGrab::release() {
    if (!m_display || m_keycode == 0) return;
    ungrabAll();
    // The ungrab requests are only queued until this flush sends them.
    XFlush(m_display);
    m_keycode = 0;
    m_modifiers = 0;
    m_held = false;
}

void KeyGrab::ungrabAll() {
    if (m_keycode == 0) return;
    const Window root = DefaultRootWindow(m_display);
    for (const unsigned locks : {0u, unsigned(LockMask), m_numLock, unsigned(LockMask) | m_numLock})
        XUngrabKey(m_display, int(m_keycode), m_modifiers | locks, root);
}

void KeyGrab::readEvents() {
    if (!m_display) return;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != KeyPress && event.type != KeyRelease) continue;
        // Drops events still queued from a combination released or replaced since.
        if (m_keycode == 0 || event.xkey.keycode != m_keycode) continue;
        if (event.type == KeyPress) {
            // With detectable auto-repeat a held key repeats as presses alone.
            if (m_held) continue;
            m_held = true;
            Q_EMIT pressed();
        } else if (m_held) {
            m_held = false;
            Q_EMIT released();
        }
    }
}

} // namespace sorvel::platform
