/*
 * Allocates, cuts and fills float sample buffers that keep their planes one after another in a
 * single vector. Plane offsets follow from the capacity, so changing the length moves no samples.
 * Slicing and deinterleaving both copy into a new buffer and leave the source as it was.
 */
#include "PcmBuffer.h"

#include <algorithm>
#include <cmath>

namespace sorvel::recorder {

QString AudioFormat::text() const {
    return QString::number(channels) + QStringLiteral(" кан. ") +
           QString::number(int64_t(std::trunc(sampleRate))) + QStringLiteral(" Гц");
}

// The total is the same for both layouts: 480 frames of two channels take 960 zeroed samples, as
// two planes of 480 or one of 960.
PcmBuffer::PcmBuffer(AudioFormat format, int64_t frameCapacity)
    : m_format(format)
    , m_capacity(std::max<int64_t>(frameCapacity, 0))
    , m_samples(size_t(m_capacity) * std::max<uint32_t>(format.channels, 1), 0.0f) {}

void PcmBuffer::setFrameLength(int64_t frames) {
    m_length = std::clamp<int64_t>(frames, 0, m_capacity);
}

std::shared_ptr<PcmBuffer> PcmBuffer::slice(int64_t from, int64_t until) const {
    from = std::clamp<int64_t>(from, 0, m_length);
    // The lower bound is the clamped start, so reversed limits give an empty slice: with 100
    // frames, 80 to 50 becomes 80 to 80, length 0 in a buffer of capacity 1.
    until = std::clamp<int64_t>(until, from, m_length);
    auto result = make(m_format, std::max<int64_t>(until - from, 1));
    result->setFrameLength(until - from);
    const size_t perFrame = samplesPerFrameInPlane();
    for (uint32_t p = 0; p < planes(); ++p)
        std::copy_n(plane(p) + size_t(from) * perFrame, size_t(until - from) * perFrame, result->plane(p));
    return result;
}

std::shared_ptr<PcmBuffer> PcmBuffer::deinterleaved(const float* samples, int64_t frames, double sampleRate,
                                                    uint32_t channels) {
    auto buffer = make(AudioFormat::standard(sampleRate, channels), frames);
    buffer->setFrameLength(frames);
    for (uint32_t channel = 0; channel < channels; ++channel) {
        float* out = buffer->plane(channel);
        for (int64_t frame = 0; frame < frames; ++frame)
            out[frame] = samples[frame * channels + channel];
    }
    return buffer;
}

} // namespace sorvel::recorder
