#pragma once

#include "Services/Navigation.h"

#include <functional>

namespace sorvel::proto {

// What features ask of the main window's root state without knowing it: each is filled by the
// application at start-up and until then does nothing (or reads as nothing). Main thread only.
struct RootStateHooks {
    // AppState.shared.openItem(item, filter)
    std::function<void(int item, Filter filter)> openItem;
    // AppState.shared.show(route)
    std::function<void(Route route)> show;
    // AppState.shared.route
    std::function<Route()> route;
    // AppState.shared.startingRecording: a start accepted, the recorder not yet running.
    std::function<bool()> startingRecording;
    // AppState.shared.stopRecording(): the running recording stopped and handed on.
    std::function<void()> stopRecording;
    // AppState.shared.refreshAfterDemoSwitch()
    std::function<void()> refreshAfterDemoSwitch;

    static RootStateHooks& shared();
};

} // namespace sorvel::proto
