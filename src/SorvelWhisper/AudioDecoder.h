#pragma once

#include <QString>
#include <QStringList>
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

    // The sound files read, by lower-case extension: what the open panel offers, the import takes
    // and the transcriber accepts. Video files are told apart by their own list.
    static const QStringList& extensions();
    // Whether the file's name ends in one of them, in any case.
    static bool isAudioFile(const QString& path);

    // The samples from start to end (seconds; no end means the end of the file), cut at exact
    // sample positions whatever the container's seek points. A packet the decoder refuses loses
    // its own samples only. ForeignError (domain "ffmpeg") when the file cannot be read as audio,
    // or when its first packets are more refused than decoded.
    static std::vector<float> decode(const QString& path, ChannelMix mix = ChannelMix::average,
                                     double start = 0, std::optional<double> end = std::nullopt);
    // Whether decode() reads the file from its start: it opens as audio, its first packets are
    // more decoded than refused and they give samples. Reads a bounded number of packets. Never
    // throws.
    static bool holdsAudio(const QString& path);
};

} // namespace sorvel::whisper
