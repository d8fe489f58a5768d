#pragma once

#include <QString>

namespace sorvel::test {

// A mono test recording whose tone changes pitch every second, so what is heard tells which
// second of the file it is: second s sounds at base + s × step Hz. Written by the ffmpeg program.
struct SteppedTone {
    enum class Container {
        m4a,       // AAC in MP4, as an imported recording
        caf,       // 16-bit PCM in CAF, as the microphone track
        killedM4a, // fragmented MP4 cut off midway, as a recording killed while it ran
    };

    int seconds = 40;
    double base = 400;
    double step = 40;
    int sampleRate = 48000;
    double amplitude = 0.5;

    [[nodiscard]] double frequency(int second) const { return base + step * second; }
    // Throws with ffmpeg's own words when the file cannot be written.
    void write(const QString& path, Container container = Container::m4a) const;
};

} // namespace sorvel::test
