// A window marked for every virtual desktop, read back from a private X server.

#include "Platform/Windows/AllDesktops.h"
#include "support/XvfbDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace sorvel::test {
namespace {

// A property's 32-bit items as they are on the server (Xlib hands each over as a long, sign-extended).
std::vector<std::uint32_t> property(Display* display, Window window, const char* name, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<std::uint32_t> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                           &actualType, &format, &count, &remaining, &data) == Success &&
        data) {
        if (actualType == type && format == 32) {
            const auto* values = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i)
                items.push_back(std::uint32_t(values[i]));
        }
        XFree(data);
    }
    return items;
}

TEST(AllDesktopsTest, AWindowIsOnEveryDesktopAndStickyWithItsOtherStatesKept) {
    XvfbDisplay server;
    Display* display = XOpenDisplay(server.display().toLocal8Bit().constData());
    ASSERT_NE(display, nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    const Atom above = XInternAtom(display, "_NET_WM_STATE_ABOVE", False);
    const Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&above), 1);

    // Twice, as a panel shown again would be: the sticky state is there once.
    platform::setOnAllDesktops(display, window, false);
    platform::setOnAllDesktops(display, window, false);
    XSync(display, False);

    EXPECT_EQ(property(display, window, "_NET_WM_DESKTOP", XA_CARDINAL),
              std::vector<std::uint32_t>{0xFFFFFFFF});
    const std::vector<std::uint32_t> states = property(display, window, "_NET_WM_STATE", XA_ATOM);
    EXPECT_EQ(states, (std::vector<std::uint32_t>{std::uint32_t(above), std::uint32_t(sticky)}));

    // Mapped, the window manager is asked as well; with none running nothing else changes.
    XMapWindow(display, window);
    platform::setOnAllDesktops(display, window, true);
    XSync(display, False);
    EXPECT_EQ(property(display, window, "_NET_WM_STATE", XA_ATOM),
              (std::vector<std::uint32_t>{std::uint32_t(above), std::uint32_t(sticky)}));
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

} // namespace
} // namespace sorvel::test
