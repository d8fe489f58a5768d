/*
 * Builds an opener that reports unavailable and whose open does nothing.
 */
#include "PrivacySettingsOpener.h"

namespace sorvel::platform {

PrivacySettingsOpener PrivacySettingsOpener::live() {
    return {[] { return false; }, [](Pane) {}};
}

} // namespace sorvel::platform
