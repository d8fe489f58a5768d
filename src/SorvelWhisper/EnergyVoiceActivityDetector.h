#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace sorvel::whisper {

// Calls a frame voiced when its loudness (RMS) is above a fixed level.
class EnergyVoiceActivityDetector {
public:
    struct Silence {
        std::size_t firstFrame = 0;
        std::size_t endFrame = 0; // one past the last silent frame
    };

    explicit EnergyVoiceActivityDetector(std::size_t frameLength = 1600, float energyThreshold = 0.02f)
        : m_frameLength(frameLength)
        , m_energyThreshold(energyThreshold) {}

    [[nodiscard]] std::size_t frameLength() const { return m_frameLength; }
    // One entry per frame; the last frame may be shorter.
    [[nodiscard]] std::vector<bool> voiceActivity(std::span<const float> samples) const;
    // The longest run of silent frames, the first one of equal length; none when all is voiced.
    static std::optional<Silence> longestSilence(const std::vector<bool>& activity);

    static float rms(std::span<const float> samples);

    // Where the first word starts in [from, to) of the samples: `frames` frames of 0.1 s in a row
    // louder than four times the quiet about `around` (its tenth-softest frame within ten
    // seconds) and than quietestWord. A word fades at its end below the fixed level ("the 14th"
    // at RMS 0.010-0.032 where that level is 0.02), a quiet voice's short words stay under it
    // («steady, go»), and a room's noise raises the quiet with it. Nothing when none starts there.
    static constexpr float quietestWord = 0.005f;
    static std::optional<std::size_t> wordIn(std::span<const float> samples, std::size_t from, std::size_t to,
                                             std::size_t around, int frames = 2);

private:
    std::size_t m_frameLength;
    float m_energyThreshold;
};

} // namespace sorvel::whisper
