#pragma once

#include "support/EventLoop.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace sorvel::test {

// Another application's window with the keyboard, which a paste is typed into: it counts the
// Ctrl+V it receives, and the V presses that came with another modifier too. Header-only, so only
// the programs that link libX11 pay for it.
class FocusedXClient {
public:
    explicit FocusedXClient(Display* x)
        : m_x(x)
        , m_window(XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 200, 100, 0, 0, 0)) {
        XSelectInput(x, m_window, KeyPressMask);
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
    ~FocusedXClient() { XDestroyWindow(m_x, m_window); }
    FocusedXClient(const FocusedXClient&) = delete;
    FocusedXClient& operator=(const FocusedXClient&) = delete;

    // Counts what arrived since the last read.
    void read() {
        XSync(m_x, False);
        while (XPending(m_x) > 0) {
            XEvent event;
            XNextEvent(m_x, &event);
            if (event.type != KeyPress || event.xkey.window != m_window) continue;
            if (event.xkey.keycode != XKeysymToKeycode(m_x, XK_v)) continue;
            if ((event.xkey.state & (ControlMask | Mod1Mask | ShiftMask)) == ControlMask) ++pastes;
            else ++others;
        }
    }
    int pastes = 0;
    int others = 0;

private:
    Display* m_x;
    Window m_window;
};

} // namespace sorvel::test
