#pragma once

#include <vector>

class QWindow;
typedef struct _XDisplay Display;

namespace sorvel::platform {

// Asks the window manager to show a window on every virtual desktop (X11: sticky, desktop
// 0xFFFFFFFF). Where the interface does not run on X11 it does nothing and says so.
bool showOnAllDesktops(QWindow& window);

// The X11 side: the window's own properties, and for a mapped window the requests to the window
// manager that the EWMH prescribes.
void setOnAllDesktops(Display* display, unsigned long window, bool mapped);
// The atoms of a window's state property (_NET_WM_STATE), empty when it has none.
std::vector<unsigned long> windowStates(Display* display, unsigned long window, unsigned long stateAtom);

} // namespace sorvel::platform
