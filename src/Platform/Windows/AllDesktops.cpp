#include "AllDesktops.h"

#include <QGuiApplication>
#include <QWindow>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <vector>

namespace sorvel::platform {
namespace {

constexpr long allDesktops = 0xFFFFFFFF;
constexpr long addState = 1;

void tellWindowManager(Display* display, Window window, Atom type, long first, long second = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    // 1: a request from a normal application.
    event.xclient.data.l[3] = 1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

// The window's _NET_WM_STATE atoms with the sticky one added.
std::vector<Atom> statesWithSticky(Display* display, Window window, Atom stateAtom, Atom sticky) {
    std::vector<Atom> states = windowStates(display, window, stateAtom);
    if (std::find(states.begin(), states.end(), sticky) == states.end()) states.push_back(sticky);
    return states;
}

} // namespace

std::vector<unsigned long> windowStates(Display* display, unsigned long window, unsigned long stateAtom) {
    std::vector<unsigned long> states;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, stateAtom, 0, 1024, False, XA_ATOM, &type, &format, &count,
                           &remaining, &data) == Success &&
        data) {
        if (type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            states.assign(atoms, atoms + count);
        }
        XFree(data);
    }
    return states;
}

void setOnAllDesktops(Display* display, unsigned long window, bool mapped) {
    const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
    const long everywhere = allDesktops;
    XChangeProperty(display, window, desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&everywhere), 1);
    const std::vector<Atom> states = statesWithSticky(display, window, state, sticky);
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));
    // A mapped window's properties belong to the window manager: it is asked instead.
    if (mapped) {
        tellWindowManager(display, window, desktop, allDesktops);
        tellWindowManager(display, window, state, addState, long(sticky));
    }
    XFlush(display);
}

bool showOnAllDesktops(QWindow& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display()) return false;
    setOnAllDesktops(x11->display(), window.winId(), window.isVisible());
    return true;
}

} // namespace sorvel::platform
