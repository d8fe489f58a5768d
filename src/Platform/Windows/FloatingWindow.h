#pragma once

class QWindow;
typedef struct _XDisplay Display;

namespace sorvel::platform {

// Whether this process can place and stack its own windows: the interface runs on X11 (xcb). On a
// Wayland display without X11 the compositor places every window.
bool placesWindows();

// Marks a floating window for the window manager before it is shown: kept above, on every
// desktop, out of the taskbar and the pager (EWMH). A window that bypasses the manager keeps the
// same properties, for a manager that looks at them anyway. Nothing off X11.
bool keepFloating(QWindow& window);

// The X11 side: the window's _NET_WM_STATE gains ABOVE, STICKY, SKIP_TASKBAR and SKIP_PAGER,
// its _NET_WM_DESKTOP becomes every desktop.
void setFloatingStates(Display* display, unsigned long window);

} // namespace sorvel::platform
