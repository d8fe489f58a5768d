#include "SessionTracks.h"

#include "SorvelRecorder/AacFileEncoder.h"
#include "SorvelRecorder/CafFile.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace sorvel::test {
namespace {

using recorder::AudioFormat;
using recorder::PcmBuffer;

void writeBlocks(double seconds, int rate, uint32_t channels, const std::vector<Burst>& bursts,
                 const std::function<void(const PcmBuffer&)>& write) {
    const auto total = (long long)std::llround(seconds * rate);
    constexpr long long block = 48000;
    PcmBuffer buffer(AudioFormat::standard(rate, channels), block);
    for (long long first = 0; first < total; first += block) {
        const long long frames = std::min(block, total - first);
        buffer.setFrameLength(frames);
        for (long long f = 0; f < frames; ++f) {
            const float value = burstSample(bursts, first + f, rate);
            for (uint32_t c = 0; c < channels; ++c)
                buffer.plane(c)[f] = value;
        }
        write(buffer);
    }
}

// A sign for each frame that follows no pattern a spectrum could show.
unsigned long long scrambled(long long frame) {
    auto value = (unsigned long long)frame + 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

} // namespace

float burstSample(const std::vector<Burst>& bursts, long long frame, int rate) {
    const double t = double(frame) / rate;
    double value = 0;
    for (const auto& burst : bursts) {
        if (t < burst.start || t >= burst.end) continue;
        value += burst.frequency > 0 ? burst.amplitude * std::sin(2 * std::numbers::pi * burst.frequency * t)
                                     : (scrambled(frame) & 1U ? burst.amplitude : -burst.amplitude);
    }
    return float(value);
}

void writeMicrophoneTrack(const QString& path, double seconds, const std::vector<Burst>& bursts, int rate,
                          int channels) {
    recorder::CafFile file(path, AudioFormat::standard(rate, uint32_t(channels)));
    writeBlocks(seconds, rate, uint32_t(channels), bursts,
                [&](const PcmBuffer& buffer) { file.write(buffer); });
    file.close();
}

void writeSystemTrack(const QString& path, double seconds, const std::vector<Burst>& bursts) {
    recorder::AacFileEncoder encoder(path, true);
    writeBlocks(seconds, recorder::AacFileEncoder::sampleRate, recorder::AacFileEncoder::channels, bursts,
                [&](const PcmBuffer& buffer) { encoder.write(buffer); });
    encoder.finish();
}

} // namespace sorvel::test
