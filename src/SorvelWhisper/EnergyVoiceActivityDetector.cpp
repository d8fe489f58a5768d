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

std::optional<std::size_t> EnergyVoiceActivityDetector::wordIn(std::span<const float> samples, std::size_t from,
                                                               std::size_t to, std::size_t around, int frames) {
    constexpr std::size_t frame = 1600;
    constexpr std::size_t reach = 10 * 16000;
    const auto levels = [&](std::size_t begin, std::size_t end) {
        std::vector<float> found;
        for (std::size_t i = begin; i + frame <= end; i += frame)
            found.push_back(rms(samples.subspan(i, frame)));
        return found;
    };
    std::vector<float> near = levels(around > reach ? around - reach : 0, std::min(samples.size(), around + reach));
    if (near.empty()) return std::nullopt;
    std::nth_element(near.begin(), near.begin() + std::ptrdiff_t(near.size() / 10), near.end());
    const float threshold = std::max(quietestWord, 4 * near[near.size() / 10]);
    int run = 0;
    std::size_t at = from;
    for (const float level : levels(from, to)) {
        run = level > threshold ? run + 1 : 0;
        if (run >= frames) return at - std::size_t(frames - 1) * frame;
        at += frame;
    }
    return std::nullopt;
}

std::optional<EnergyVoiceActivityDetector::Silence>
EnergyVoiceActivityDetector::longestSilence(const std::vector<bool>& activity) {
    std::optional<Silence> longest;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i <= activity.size(); ++i) {
        if (i < activity.size() && !activity[i]) continue;
        if (i > runStart && (!longest || i - runStart > longest->endFrame - longest->firstFrame))
            longest = Silence{runStart, i};
        runStart = i + 1;
    }
    return longest;
}

} // namespace sorvel::whisper
