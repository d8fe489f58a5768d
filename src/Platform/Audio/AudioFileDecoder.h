#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct AVFrame;

namespace sorvel::platform {

// Reads the first audio stream of any file FFmpeg understands (m4a, CAF, the fragmented MP4 of a
// killed recording) as interleaved float at the file's own rate, in at most two channels, one
// stretch at a time: a file is never decoded whole. Frame positions count from the file's first
// sample; a seek lands on the exact frame asked for, whatever the container's seek points.
// One thread at a time.
class AudioFileDecoder {
public:
    // Opens the file and learns its length (scanning its packets when the container does not
    // say). Throws ForeignError ("ffmpeg") when it cannot be read as audio.
    explicit AudioFileDecoder(const QString& path);
    ~AudioFileDecoder();
    AudioFileDecoder(const AudioFileDecoder&) = delete;
    AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

    [[nodiscard]] int sampleRate() const { return m_rate; }
    [[nodiscard]] int channels() const { return m_channels; }
    [[nodiscard]] int64_t frameCount() const { return m_frameCount; }
    [[nodiscard]] double duration() const { return double(m_frameCount) / m_rate; }
    // The frame the next read begins with.
    [[nodiscard]] int64_t position() const { return m_position; }

    // Clamped to [0, frameCount].
    void seek(int64_t frame);
    // Appends up to `frames` frames to `out` and returns how many; 0 at the end of the file.
    // A damaged packet loses its own samples only; a read error ends the file there.
    int64_t read(std::vector<float>& out, int64_t frames);

private:
    struct Av;
    void rewind();
    void seekToPacketsBefore(int64_t frame);
    bool decodeMore();
    bool place(const AVFrame* frame);
    void take(const AVFrame* frame);
    [[nodiscard]] int64_t pendingFrames() const;
    int64_t measureFrameCount();
    std::optional<int64_t> lastPacketEnd(int64_t from);

    std::unique_ptr<Av> m_av;
    int m_rate = 0;
    int m_channels = 0;
    int64_t m_frameCount = 0;
    int64_t m_position = 0;
    // Decoded samples not yet read, beginning at m_position; decoding has reached m_decodedEnd
    // once the first frame after a seek has told where it lies (m_originKnown).
    std::vector<float> m_pending;
    size_t m_pendingOffset = 0;
    int64_t m_decodedEnd = 0;
    bool m_originKnown = false;
    std::vector<float> m_converted;
    bool m_decoderDrained = false;
    bool m_ended = false;
};

} // namespace sorvel::platform
