/*
 * Cuts a recording into frames, compares each frame's RMS with the threshold to get a voiced or
 * silent flag, and finds the longest silent stretch in such a list of flags, given as frame
 * indexes.
 */
#include "EnergyVoiceActivityDetector.h"

#include <algorithm>
#include <cmath>

namespace sorvel::whisper {

float EnergyVoiceActivityDetector::rms(std::span<const float> samples) {
    if (samples.empty()) return 0.0f;
    double sum = 0;
    for (const float sample : samples)
        sum += double(sample) * double(sample);
    return float(std::sqrt(sum / double(samples.size())));
}

std::vector<bool> EnergyVoiceActivityDetector::voiceActivity(std::span<const float> samples) const {
    std::vector<bool> activity;
    activity.reserve(samples.size() / m_frameLength + 1);
    for (std::size_t first = 0; first < samples.size(); first += m_frameLength) {
        const std::size_t count = std::min(m_frameLength, samples.size() - first);
        activity.push_back(rms(samples.subspan(first, count)) > m_energyThreshold);
    }
    return activity;
}

std::optional<EnergyVoiceActivityDetector::Silence>
EnergyVoiceActivityDetector::longestSilence(const std::vector<bool>& activity) {
    std::optional<Silence> longest;
    std::size_t runStart = 0;
    // Runs one step past the end so that silence reaching the last frame is closed too: {true,
    // false, false} is recorded at i = 3 as firstFrame 1, endFrame 3.
    for (std::size_t i = 0; i <= activity.size(); ++i) {
        if (i < activity.size() && !activity[i]) continue;
        if (i > runStart && (!longest || i - runStart > longest->endFrame - longest->firstFrame))
            longest = Silence{runStart, i};
        runStart = i + 1;
    }
    return longest;
}

} // namespace sorvel::whisper
