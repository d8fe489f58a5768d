/*
 * Cuts the incoming samples into whole windows, measures the loudness of each and drops silent
 * ones once a run grows too long. The run length and the unfinished window are kept between calls,
 * so chunk borders do not affect the result. After the last trim, takeRemainder hands over the
 * samples still waiting.
 */
#include "SpeechSilenceTrimmer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace sorvel::speech {
namespace {

constexpr float silentBelow = 0.01f;

float rootMeanSquare(const float* samples, int count) {
    float sum = 0;
    for (int i = 0; i < count; ++i) sum += samples[i] * samples[i];
    return std::sqrt(sum / float(count));
}

} // namespace

// Both values are at least 1, which keeps the window division valid. At 22050 Hz a window is 220
// samples; a 0.5 s pause allows 50 silent windows.
SpeechSilenceTrimmer::SpeechSilenceTrimmer(double sampleRate, double maximumPause)
    : m_subframe(std::max(1, int(sampleRate * 0.01)))
    , m_maximumSilentSubframes(std::max(1, int(maximumPause / 0.01))) {}

std::vector<float> SpeechSilenceTrimmer::trim(const std::vector<float>& samples) {
    std::vector<float> buffer = std::move(m_remainder);
    m_remainder.clear();
    buffer.insert(buffer.end(), samples.begin(), samples.end());
    if (buffer.size() < size_t(m_subframe)) {
        m_remainder = std::move(buffer);
        return {};
    }
    std::vector<float> kept;
    kept.reserve(buffer.size());
    // Rounds down to whole windows: 1000 samples with a window of 220 give 880, and 120 wait.
    const size_t whole = buffer.size() / size_t(m_subframe) * size_t(m_subframe);
    for (size_t start = 0; start < whole; start += size_t(m_subframe)) {
        const float* window = buffer.data() + start;
        if (rootMeanSquare(window, m_subframe) < silentBelow) {
            ++m_silentRun;
            if (m_silentRun > m_maximumSilentSubframes) continue;
        } else {
            m_silentRun = 0;
        }
        kept.insert(kept.end(), window, window + m_subframe);
    }
    m_remainder.assign(buffer.begin() + std::ptrdiff_t(whole), buffer.end());
    return kept;
}

std::vector<float> SpeechSilenceTrimmer::takeRemainder() {
    std::vector<float> out = std::move(m_remainder);
    m_remainder.clear();
    return out;
}

} // namespace sorvel::speech
