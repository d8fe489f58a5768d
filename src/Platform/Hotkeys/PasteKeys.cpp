#include "Platform/Hotkeys/PasteKeys.h"

#include "Platform/Hotkeys/KeyGrab.h"
#include "Platform/Hotkeys/KeyMonitor.h"

#include <QFile>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace sorvel::platform {

namespace {

// One window property of 32-bit items, its first item; nullopt when absent.
std::optional<unsigned long> cardinal(Display* display, Window window, const char* name, Atom type) {
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return std::nullopt;
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &items, &after, &data) !=
        Success)
        return std::nullopt;
    std::optional<unsigned long> value;
    if (data && actual == type && format == 32 && items == 1) value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

PasteKeys::PasteKeys(QString displayName) {
    if (KeyGrab::waylandSession()) return;
    const QByteArray name = displayName.toLocal8Bit();
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display) return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return;
    }
    m_display = display;
}

PasteKeys::~PasteKeys() {
    if (m_display) XCloseDisplay(m_display);
}

bool PasteKeys::modifiersHeld() const {
    if (!m_display) return false;
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    for (int code = 8; code < 256; ++code)
        if ((keys[code / 8] >> (code % 8)) & 1)
            if (modifierFlagOfKeysym(XkbKeycodeToKeysym(m_display, KeyCode(code), 0, 0)) != 0) return true;
    return false;
}

bool PasteKeys::typePaste() {
    if (!m_display) return false;
    const KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(m_display, XK_v);
    if (control == 0 || v == 0) return false;
    const bool sent = XTestFakeKeyEvent(m_display, control, True, CurrentTime) &&
                      XTestFakeKeyEvent(m_display, v, True, CurrentTime) &&
                      XTestFakeKeyEvent(m_display, v, False, CurrentTime);
    // Control goes up whatever happened to the others, or it would stay held.
    const bool up = XTestFakeKeyEvent(m_display, control, False, CurrentTime);
    XSync(m_display, False);
    return sent && up;
}

PasteKeys::FrontWindow PasteKeys::frontWindow(pid_t ownPid) const {
    FrontWindow front;
    if (!m_display) return front;
    // The active window may be gone by the time it is read: its errors mean no name.
    XSync(m_display, False);
    XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    const std::optional<unsigned long> active =
        cardinal(m_display, DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    std::optional<unsigned long> pid;
    QString className;
    if (active && *active != None) {
        pid = cardinal(m_display, Window(*active), "_NET_WM_PID", XA_CARDINAL);
        XClassHint hint{};
        if (XGetClassHint(m_display, Window(*active), &hint)) {
            if (hint.res_class) className = QString::fromLocal8Bit(hint.res_class);
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
    }
    XSync(m_display, False);
    XSetErrorHandler(previous);
    if (!pid) return front;
    front.known = true;
    front.ours = pid_t(*pid) == ownPid;
    if (front.ours) return front;
    front.name = className;
    if (front.name.isEmpty()) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(*pid));
        if (comm.open(QIODevice::ReadOnly)) front.name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    if (front.name.isEmpty()) front.known = false;
    return front;
}

} // namespace sorvel::platform
