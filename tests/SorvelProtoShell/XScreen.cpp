#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sorvel::test {

XScreen::XScreen(const QString& display)
    : m_display(XOpenDisplay(display.toLocal8Bit().constData())) {}

XScreen::~XScreen() {
    if (m_display) XCloseDisplay(m_display);
}

std::vector<std::uint8_t> XScreen::light(int step) const {
    std::vector<std::uint8_t> values;
    if (!m_display) return values;
    const Window root = DefaultRootWindow(m_display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, root, &attributes);
    // One row at a time: a whole screen each time would cost the server more than the reading.
    for (int y = 0; y < attributes.height; y += step) {
        XImage* row = XGetImage(m_display, root, 0, y, unsigned(attributes.width), 1, AllPlanes, ZPixmap);
        if (!row) continue;
        for (int x = 0; x < attributes.width; x += step) {
            const unsigned long pixel = XGetPixel(row, x, 0);
            const unsigned long red = (pixel & row->red_mask) >> __builtin_ctzl(row->red_mask);
            const unsigned long green = (pixel & row->green_mask) >> __builtin_ctzl(row->green_mask);
            const unsigned long blue = (pixel & row->blue_mask) >> __builtin_ctzl(row->blue_mask);
            values.push_back(std::uint8_t((red * 299 + green * 587 + blue * 114) / 1000));
        }
        XDestroyImage(row);
    }
    return values;
}

} // namespace sorvel::test
