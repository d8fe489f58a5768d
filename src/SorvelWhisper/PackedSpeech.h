#pragma once

#include "EnergyVoiceActivityDetector.h"

#include <cstddef>
#include <span>
#include <vector>

namespace sorvel::whisper {

// A recording's speech with its long pauses cut out, so that one encoder window holds speech of
// several stretches instead of a stretch and the silence after it; and the way back from a time
// in the packed samples to the recording's clock. A margin of each cut pause stays beside the
// speech on either side, so the model still hears where a stretch begins and ends.
class PackedSpeech {
public:
    // A stretch of the recording kept whole, and where it lies in the packed samples.
    struct Stretch {
        std::size_t recordingStart = 0;
        std::size_t packedStart = 0;
        std::size_t length = 0;

        friend bool operator==(const Stretch&, const Stretch&) = default;
    };
    // Which end of something a time is: at the join of two stretches a start belongs to the later
    // one and an end to the earlier one.
    enum class Edge { start, end };

    // The silence left beside the speech on each side of a cut.
    static constexpr std::size_t margin = 8000;
    // Pauses at least this long are cut; shorter ones are speech's own rhythm and stay.
    static constexpr std::size_t shortestCut = 32000;
    static constexpr double rate = 16000;

    // The whole recording as one stretch: nothing cut.
    static PackedSpeech whole(std::size_t sampleCount);
    // The recording's voiced frames with the pauses of shortestCut or more cut out; nothing when
    // no frame is voiced.
    static PackedSpeech of(std::span<const float> samples,
                           const EnergyVoiceActivityDetector& detector = EnergyVoiceActivityDetector());
    // Stretches in recording order that do not overlap; their packed places follow from them.
    explicit PackedSpeech(const std::vector<std::pair<std::size_t, std::size_t>>& recordingSpans);

    [[nodiscard]] const std::vector<Stretch>& stretches() const { return m_stretches; }
    [[nodiscard]] std::size_t length() const;
    [[nodiscard]] bool cutsNothing(std::size_t sampleCount) const;
    // The packed samples of the recording's.
    [[nodiscard]] std::vector<float> samples(std::span<const float> recording) const;

    // The stretch that holds a time in seconds on the packed samples, as that edge of something;
    // times before the first or past the last belong to those.
    [[nodiscard]] std::size_t stretchAt(double packedTime, Edge edge) const;
    // A time in seconds on the packed samples, on the recording's clock.
    [[nodiscard]] double toRecording(double packedTime, Edge edge) const;
    // The same inside the given stretch: clamped to its ends.
    [[nodiscard]] double toRecording(double packedTime, std::size_t stretch) const;
    // The stretch that holds most of a stretch of packed time (the first of equals).
    [[nodiscard]] std::size_t mostOf(double packedStart, double packedEnd) const;
    // Packed seconds where a stretch starts and ends.
    [[nodiscard]] double packedStartOf(std::size_t stretch) const;
    [[nodiscard]] double packedEndOf(std::size_t stretch) const;

private:
    PackedSpeech() = default;

    std::vector<Stretch> m_stretches;
};

} // namespace sorvel::whisper
