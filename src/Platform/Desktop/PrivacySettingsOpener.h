#pragma once

#include <functional>

namespace sorvel::platform {

// The system's privacy settings for capture, where the recorder's permission errors send the
// user. The desktop has none: the sound server grants every client the microphone and other
// programs' sound, so the live opener answers unavailable and the views offer no link.
struct PrivacySettingsOpener {
    enum class Pane { microphone, screenCapture };

    std::function<bool()> isAvailable;
    // Opens the pane; the outcome is not looked at.
    std::function<void(Pane)> open;

    static PrivacySettingsOpener live();
};

} // namespace sorvel::platform
