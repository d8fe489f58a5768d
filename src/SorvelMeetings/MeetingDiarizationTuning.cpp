/*
 * Holds two presets for speaker separation and turns the optional settings into engine options.
 */
#include "MeetingDiarizationTuning.h"

#include <algorithm>

namespace sorvel::meetings {

MeetingDiarizationTuning MeetingDiarizationTuning::defaultTuning() {
    return {std::nullopt, std::nullopt, 0.5f, 0.05, 90};
}

MeetingDiarizationTuning MeetingDiarizationTuning::engineDefaults() {
    return {std::nullopt, std::nullopt, std::nullopt, 0, 0};
}

bool MeetingDiarizationTuning::setsEngineOptions() const {
    // Presence counts, not value: an option set to 0 still makes this true.
    return numberOfSpeakers || clusterDistanceThreshold || minActiveOffset;
}

whisper::SpeakerDiarizerOptions MeetingDiarizationTuning::engineOptions(int threads) const {
    whisper::SpeakerDiarizerOptions options;
    // The segmentation and the embeddings run one after the other, never at once.
    options.segmentationThreads = std::max(threads, 1);
    options.embeddingThreads = std::max(threads, 1);
    // With nothing set, the engine's own defaults stay; once one option is set, all three are
    // written, the unset ones as 0.
    if (!setsEngineOptions()) return options;
    options.numberOfSpeakers = numberOfSpeakers.value_or(0);
    options.clusterThreshold = clusterDistanceThreshold.value_or(0);
    options.minimumGap = minActiveOffset.value_or(0);
    return options;
}

} // namespace sorvel::meetings
