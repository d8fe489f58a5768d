#pragma once

#include <vector>

namespace sorvel::speech {

// Shortens long pauses of generated speech: audio is judged in 10 ms windows, and no more than
// the maximum pause's worth of silent windows in a row is kept. One per read-aloud, so a pause
// that spans two chunks or two pieces counts as one. Not for concurrent use.
class SpeechSilenceTrimmer {
public:
    SpeechSilenceTrimmer(double sampleRate, double maximumPause);

    // The samples to play, possibly fewer; an incomplete window waits in the remainder.
    std::vector<float> trim(const std::vector<float>& samples);
    // The incomplete window carried over, taken out (empty afterwards).
    std::vector<float> takeRemainder();

    [[nodiscard]] int subframe() const { return m_subframe; }
    [[nodiscard]] int maximumSilentSubframes() const { return m_maximumSilentSubframes; }

private:
    int m_subframe;
    int m_maximumSilentSubframes;
    int m_silentRun = 0;
    std::vector<float> m_remainder;
};

} // namespace sorvel::speech
