#pragma once

#include "DictationAutoStopPolicy.h"

#include <span>
#include <vector>

namespace sorvel::whisper {

// The loudness measures of a recording (16 kHz mono) that dictation and live captions judge
// speech by; the dictation recorder offers them under its own name too.
namespace DictationSignal {

// 100 ms, the frame of every loudness measure.
inline constexpr std::size_t frameLength = 1600;

// The RMS of each 100-ms frame from the start; the last frame may be shorter.
std::vector<float> frameEnergies(std::span<const float> samples);
// The policy's margin over the noise floor (the frame at its percentile), kept within its bounds;
// the upper bound for an empty recording.
double speechThreshold(std::span<const float> samples, const DictationAutoStopPolicy& policy);
// Seconds of the longest run of frames louder than the threshold (compared in single precision).
double longestVoicedRun(std::span<const float> samples, double threshold);

} // namespace DictationSignal
} // namespace sorvel::whisper
