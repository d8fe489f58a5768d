#include "MeetingDiarizationTuning.h"

namespace sorvel::meetings {

MeetingDiarizationTuning MeetingDiarizationTuning::defaultTuning() {
    return {std::nullopt, std::nullopt, 0.5f, 0.05, 90};
}

MeetingDiarizationTuning MeetingDiarizationTuning::engineDefaults() {
    return {std::nullopt, std::nullopt, std::nullopt, 0, 0};
}

bool MeetingDiarizationTuning::setsEngineOptions() const {
    return numberOfSpeakers || clusterDistanceThreshold || minActiveOffset;
}

whisper::SpeakerDiarizerOptions MeetingDiarizationTuning::engineOptions() const {
    whisper::SpeakerDiarizerOptions options;
    // Four of each: more threads than that lost time in the benchmark on eight cores.
    options.segmentationThreads = 4;
    options.embeddingThreads = 4;
    if (!setsEngineOptions()) return options;
    options.numberOfSpeakers = numberOfSpeakers.value_or(0);
    options.clusterThreshold = clusterDistanceThreshold.value_or(0);
    options.minimumGap = minActiveOffset.value_or(0);
    return options;
}

} // namespace sorvel::meetings
