#pragma once

#include "support/EventLoop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace sorvel::test {

// Another application's window with the keyboard, which a paste is typed into: it counts the
// Ctrl+V it receives, a terminal's Ctrl+Shift+V and xterm's Shift+Insert, and the V presses that
// came with another modifier too. Given a WM_CLASS class, it is also the window in front
// (_NET_ACTIVE_WINDOW, with a process id of its own), as a window manager would say. Header-only,
// so only the programs that link libX11 pay for it.
class FocusedXClient {
public:
    explicit FocusedXClient(Display* x, const char* windowClass = nullptr)
        : m_x(x)
        , m_window(XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 200, 100, 0, 0, 0)) {
        XSelectInput(x, m_window, KeyPressMask);
        if (windowClass) {
            XClassHint hint{const_cast<char*>(windowClass), const_cast<char*>(windowClass)};
            XSetClassHint(x, m_window, &hint);
            const long pid = 4242;
            XChangeProperty(x, m_window, XInternAtom(x, "_NET_WM_PID", False), XInternAtom(x, "CARDINAL", False), 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
            XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_ACTIVE_WINDOW", False),
                            XInternAtom(x, "WINDOW", False), 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&m_window), 1);
            m_front = true;
        }
        XMapWindow(x, m_window);
        XSync(x, False);
        waitUntil([&] {
            XWindowAttributes attributes{};
            XGetWindowAttributes(x, m_window, &attributes);
            return attributes.map_state == IsViewable;
        });
        XSetInputFocus(x, m_window, RevertToParent, CurrentTime);
        XSync(x, False);
    }
    ~FocusedXClient() {
        if (m_front) XDeleteProperty(m_x, DefaultRootWindow(m_x), XInternAtom(m_x, "_NET_ACTIVE_WINDOW", False));
        XDestroyWindow(m_x, m_window);
        XSync(m_x, False);
    }
    FocusedXClient(const FocusedXClient&) = delete;
    FocusedXClient& operator=(const FocusedXClient&) = delete;

    // Counts what arrived since the last read.
    void read() {
        XSync(m_x, False);
        while (XPending(m_x) > 0) {
            XEvent event;
            XNextEvent(m_x, &event);
            if (event.type != KeyPress || event.xkey.window != m_window) continue;
            const unsigned held = event.xkey.state & (ControlMask | Mod1Mask | ShiftMask);
            if (event.xkey.keycode == XKeysymToKeycode(m_x, XK_Insert)) {
                if (held == ShiftMask) ++insertPastes;
                continue;
            }
            if (event.xkey.keycode != XKeysymToKeycode(m_x, XK_v)) continue;
            if (held == ControlMask) ++pastes;
            else if (held == (ControlMask | ShiftMask)) ++terminalPastes;
            else ++others;
        }
    }
    int pastes = 0;
    int terminalPastes = 0;
    int insertPastes = 0;
    int others = 0;

private:
    Display* m_x;
    Window m_window;
    bool m_front = false;
};

} // namespace sorvel::test
