/*
 * Measures loudness in frames of frameLength samples. speechThreshold derives a limit from the
 * sorted frame energies, and longestVoicedRun takes such a limit and finds the longest unbroken
 * stretch above it.
 */
#include "DictationSignal.h"

#include "EnergyVoiceActivityDetector.h"

#include <algorithm>

namespace sorvel::whisper {

std::vector<float> DictationSignal::frameEnergies(std::span<const float> samples) {
    std::vector<float> energies;
    energies.reserve(samples.size() / frameLength + 1);
    // 4000 samples give frames at 0, 1600 and 3200, the last with 800 samples; the minimum keeps
    // its subspan in bounds.
    for (std::size_t first = 0; first < samples.size(); first += frameLength)
        energies.push_back(EnergyVoiceActivityDetector::rms(
            samples.subspan(first, std::min(frameLength, samples.size() - first))));
    return energies;
}

double DictationSignal::speechThreshold(std::span<const float> samples,
                                        const DictationAutoStopPolicy& policy) {
    std::vector<float> energies = frameEnergies(samples);
    if (energies.empty()) return policy.maxSpeechThreshold;
    std::sort(energies.begin(), energies.end());
    const std::size_t n = energies.size();
    // With 10 frames and percentile 0.2 this is index 2, the third quietest. An energy of 0.004
    // there gives 0.012 at margin 3. The minimum keeps a percentile of 1 within the array.
    const auto index = std::min(n - 1, std::size_t(policy.noiseFloorPercentile * double(n)));
    const double threshold = policy.noiseFloorMargin * double(energies[index]);
    return std::min(std::max(threshold, policy.minSpeechThreshold), policy.maxSpeechThreshold);
}

double DictationSignal::longestVoicedRun(std::span<const float> samples, double threshold) {
    const EnergyVoiceActivityDetector detector(frameLength, float(threshold));
    std::size_t run = 0, longest = 0;
    for (const bool voiced : detector.voiceActivity(samples)) {
        // One unvoiced frame ends a run: three voiced, one unvoiced and two voiced frames give 3,
        // thus 0.3 seconds.
        run = voiced ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // 0.1 is the length of a frame in seconds and must change together with frameLength.
    return 0.1 * double(longest);
}

} // namespace sorvel::whisper
