#pragma once

#include <functional>

namespace sorvel::proto {

// What dictation's live presentation calls of parts built above it. Each is empty (does nothing)
// until the application fills it. Main thread only.
struct DictationHooks {
    // DictationWidgetController.shared: the pill shown, then left to linger.
    std::function<void()> showPill;
    // StartupPermissions.shared: refreshed, then presented.
    std::function<void()> presentPermissions;
    // AppLock.shared: true while the lock is closed; the dictation key then starts nothing.
    std::function<bool()> locked;

    static DictationHooks& shared();
};

} // namespace sorvel::proto
