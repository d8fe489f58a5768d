#include "MeetingDiarizationTuning.h"

#include <QThread>
#include <algorithm>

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
    options.segmentationThreads = 4;
    options.embeddingThreads = std::clamp(QThread::idealThreadCount(), 1, 8);
    if (!setsEngineOptions()) return options;
    options.numberOfSpeakers = numberOfSpeakers.value_or(0);
    options.clusterThreshold = clusterDistanceThreshold.value_or(0);
    options.minimumGap = minActiveOffset.value_or(0);
    return options;
}

} // namespace sorvel::meetings
