#pragma once

#include "SorvelWhisper/SpeakerDiarizer.h"

#include <optional>

namespace sorvel::meetings {

// The options handed to the diarization engine and the pruning thresholds.
struct MeetingDiarizationTuning {
    // A fixed number of speakers; unset lets the engine decide.
    std::optional<int> numberOfSpeakers;
    // The clustering's cosine-distance threshold; unset leaves the engine's own (0.5).
    std::optional<float> clusterDistanceThreshold;
    // The shortest pause that keeps one speaker's spans apart, in seconds; unset leaves the
    // engine's own (0.5). The powerset segmentation has no onset or offset thresholds, so this
    // is the engine setting nearest to the minimum active offset.
    std::optional<float> minActiveOffset;
    // Pruning (MeetingDiarizationSegmentPruner): the share of all speech, and the seconds of
    // speech, that keep a speaker.
    double minimumSpeakerSpeechShare = 0;
    double minimumSpeakerSpeechSeconds = 0;

    // Minimum active offset 0.5, pruning below 5 % and 90 s.
    static MeetingDiarizationTuning defaultTuning();
    // The engine's own options, every speaker kept.
    static MeetingDiarizationTuning engineDefaults();

    // Whether any engine option is set; with none the engine runs on its own defaults.
    [[nodiscard]] bool setsEngineOptions() const;
    // The engine's options: numberOfSpeakers → num_clusters, clusterDistanceThreshold →
    // threshold, minActiveOffset → min_duration_off, an unset one → 0, which the C API takes as
    // its default; so many segmentation and embedding threads (the speech thread budget's).
    [[nodiscard]] whisper::SpeakerDiarizerOptions engineOptions(int threads) const;

    friend bool operator==(const MeetingDiarizationTuning&, const MeetingDiarizationTuning&) = default;
};

} // namespace sorvel::meetings
