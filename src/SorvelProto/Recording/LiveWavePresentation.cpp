/*
 * Decides from the raw recording inputs what the wave shows: sources, levels, a meter warning and
 * whether to animate. make fills the result step by step and returns early, so fields not yet
 * reached keep their defaults.
 */
#include "Recording/LiveWavePresentation.h"

#include <algorithm>
#include <cmath>

namespace sorvel::proto {

// NaN and both infinities become 0, so even positive infinity does not count as full level.
double LiveWavePresentation::clampLevel(double level) {
    if (!std::isfinite(level)) return 0;
    return std::clamp(level, 0.0, 1.0);
}

LiveWavePresentation LiveWavePresentation::make(const Inputs& inputs) {
    LiveWavePresentation presentation;
    if (!inputs.recording) return presentation;
    presentation.showsMicrophoneSource = inputs.microphoneSource;
    presentation.showsSystemSource = inputs.systemSource;
    if (!presentation.showsMicrophoneSource && !presentation.showsSystemSource) return presentation;
    // Set before the pause check, so a warning stays up while paused. It needs the microphone
    // source: with system sound alone, denied access gives none.
    if (presentation.showsMicrophoneSource) {
        if (inputs.access == Access::denied) presentation.meterWarning = MeterWarning::permissionDenied;
        if (inputs.access == Access::unavailable) presentation.meterWarning = MeterWarning::unavailable;
    }
    if (inputs.paused) return presentation;
    if (presentation.showsMicrophoneSource) presentation.microphoneLevel = clampLevel(inputs.mic);
    if (presentation.showsSystemSource) presentation.systemLevel = clampLevel(inputs.system);
    // Levels of 0 are present but do not animate; a microphone at 0 and system sound at 0.3 do.
    presentation.animates =
        presentation.microphoneLevel.value_or(0) > 0 || presentation.systemLevel.value_or(0) > 0;
    return presentation;
}

QString LiveWavePresentation::warningName() const {
    if (!meterWarning) return {};
    return *meterWarning == MeterWarning::permissionDenied ? QStringLiteral("permissionDenied")
                                                           : QStringLiteral("unavailable");
}

} // namespace sorvel::proto
