/*
 * Maps a strip button's tone and state flags to a look and an opacity; both use the same test for
 * an idle button.
 */
#include "SorvelDesignSystem/SorvelRecordingStripRules.h"

namespace sorvel::design {

SorvelRecordingStripRules::Look SorvelRecordingStripRules::look(const QString& tone, bool enabled, bool busy,
                                                                bool active) {
    if (!enabled && !busy && !active) return Idle;
    if (tone == QLatin1String("accent")) return Accent;
    if (tone == QLatin1String("ink")) return Ink;
    // Also the result for a tone that is not recognised.
    return Secondary;
}

double SorvelRecordingStripRules::opacity(bool enabled, bool busy, bool active) {
    return enabled || busy || active ? 1.0 : 0.54;
}

} // namespace sorvel::design
