#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace sorvel::test {

// A sine tone for audio tests, the same in every channel.
struct Tone {
    double frequency = 440.0;
    double seconds = 1.0;
    int sampleRate = 48000;
    int channels = 1;
    double amplitude = 0.5;

    [[nodiscard]] qsizetype frames() const { return qsizetype(seconds * sampleRate); }
    // Interleaved float samples.
    [[nodiscard]] std::vector<float> samples() const;
    // Interleaved signed 16-bit little-endian PCM, as a pipe source reads it.
    [[nodiscard]] QByteArray pcm16() const;
    // A 16-bit PCM WAV file (libsndfile); throws when it cannot be written.
    void writeWav(const QString& path) const;
};

} // namespace sorvel::test
