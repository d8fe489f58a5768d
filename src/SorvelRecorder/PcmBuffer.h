#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace sorvel::recorder {

// A float sample format: rate, channels and layout.
struct AudioFormat {
    double sampleRate = 0;
    uint32_t channels = 0;
    bool interleaved = false;

    bool operator==(const AudioFormat&) const = default;

    // 32-bit float, one plane per channel.
    static AudioFormat standard(double sampleRate, uint32_t channels) {
        return {sampleRate, channels, false};
    }
    // "<channels> кан. <rate> Гц"
    [[nodiscard]] QString text() const;
};

// Float audio of one format: one plane per channel, or one interleaved plane.
class PcmBuffer {
public:
    PcmBuffer(AudioFormat format, int64_t frameCapacity);

    static std::shared_ptr<PcmBuffer> make(AudioFormat format, int64_t frameCapacity) {
        return std::make_shared<PcmBuffer>(format, frameCapacity);
    }
    // Interleaved samples as a sound server delivers them, copied into one plane per channel.
    static std::shared_ptr<PcmBuffer> deinterleaved(const float* samples, int64_t frames, double sampleRate,
                                                    uint32_t channels);

    [[nodiscard]] const AudioFormat& format() const { return m_format; }
    // A copy of the frames from `from` up to `until`.
    [[nodiscard]] std::shared_ptr<PcmBuffer> slice(int64_t from, int64_t until) const;
    [[nodiscard]] int64_t frameCapacity() const { return m_capacity; }
    [[nodiscard]] int64_t frameLength() const { return m_length; }
    void setFrameLength(int64_t frames);
    [[nodiscard]] double duration() const {
        return m_format.sampleRate > 0 ? double(m_length) / m_format.sampleRate : 0;
    }

    // Planes: channels() for planar buffers, one for interleaved ones.
    [[nodiscard]] uint32_t planes() const { return m_format.interleaved ? 1 : m_format.channels; }
    [[nodiscard]] float* plane(uint32_t index) { return m_samples.data() + size_t(index) * planeSize(); }
    [[nodiscard]] const float* plane(uint32_t index) const {
        return m_samples.data() + size_t(index) * planeSize();
    }
    [[nodiscard]] size_t samplesPerFrameInPlane() const {
        return m_format.interleaved ? m_format.channels : 1;
    }

private:
    [[nodiscard]] size_t planeSize() const { return size_t(m_capacity) * samplesPerFrameInPlane(); }

    AudioFormat m_format;
    int64_t m_capacity;
    int64_t m_length = 0;
    std::vector<float> m_samples;
};

} // namespace sorvel::recorder
