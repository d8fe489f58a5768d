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

private:
    std::size_t m_frameLength;
    float m_energyThreshold;
};

} // namespace sorvel::whisper
