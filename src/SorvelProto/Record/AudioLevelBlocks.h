#pragma once

#include <cstdint>
#include <functional>

namespace sorvel::proto {

// Cuts audio arriving in pieces of any length into buffers of a fixed number of frames and gives
// the level of each, from the first channel of interleaved frames, without copying a sample.
// Used on the one audio thread that delivers the pieces.
class AudioLevelBlocks {
public:
    static constexpr int64_t bufferFrames = 2048;

    explicit AudioLevelBlocks(std::function<void(double level)> receiver)
        : m_receiver(std::move(receiver)) {}

    void append(const float* samples, int64_t frames, int channels);

private:
    std::function<void(double)> m_receiver;
    float m_squares = 0;
    int64_t m_frames = 0;
};

} // namespace sorvel::proto
