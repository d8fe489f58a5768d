#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace sorvel::whisper {

// Reads any audio or video file FFmpeg understands as 16 kHz mono float samples.
class AudioDecoder {
public:
    enum class ChannelMix {
        average, // what the recognizer hears
        sum,     // what the loudness measures read
    };

    static constexpr int sampleRate = 16000;

    // The samples from start to end (seconds; no end means the end of the file), cut at exact
    // sample positions whatever the container's seek points. ForeignError (domain "ffmpeg") when
    // the file cannot be read as audio.
    static std::vector<float> decode(const QString& path, ChannelMix mix = ChannelMix::average,
                                     double start = 0, std::optional<double> end = std::nullopt);
    // Whether the file opens as audio and its decoder gives a first sample; reads only until
    // then, a bounded number of packets. Never throws.
    static bool holdsAudio(const QString& path);
};

} // namespace sorvel::whisper
