#pragma once

#include <QString>
#include <vector>

namespace sorvel::test {

// A stretch of sound on a track: a sine of the frequency (a tone), or (frequency 0) samples of
// ±amplitude with signs that follow no pattern (a noise, as broad as a voice), whose mean square
// is exactly amplitude² in every window.
struct Burst {
    double start = 0;
    double end = 0;
    double amplitude = 0;
    double frequency = 0;
};

// The sample at a frame: the sum of the bursts that cover it, silence elsewhere.
float burstSample(const std::vector<Burst>& bursts, long long frame, int rate);

// A session's tracks as capture writes them: microphone.caf through the CAF writer (float, the
// given rate and channels), system.m4a through the AAC writer (48 kHz stereo, fragmented).
// Written block by block, so an hour stays small in memory.
void writeMicrophoneTrack(const QString& path, double seconds, const std::vector<Burst>& bursts,
                          int rate = 48000, int channels = 1);
void writeSystemTrack(const QString& path, double seconds, const std::vector<Burst>& bursts);

} // namespace sorvel::test
