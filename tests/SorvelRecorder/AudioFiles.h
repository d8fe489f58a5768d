#pragma once

#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelRecorder/AudioFileReader.h"
#include "SorvelRecorder/PcmBuffer.h"
#include "SorvelRecorder/RecordingSessionPaths.h"

#include <QString>
#include <cmath>
#include <sndfile.h>
#include <stdexcept>

namespace sorvel::test {

// A multichannel float CAF whose channel c holds the constant value values[c].
inline void writeConstantCaf(const QString& path, std::vector<float> values, int frames, int rate = 48000) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = int(values.size());
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.toUtf8().constData(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path.toStdString());
    std::vector<float> samples;
    for (int f = 0; f < frames; ++f)
        samples.insert(samples.end(), values.begin(), values.end());
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
}

// A planar buffer: channel c is a sine of frequency 440·(c+1) Hz, or the given constant.
inline std::shared_ptr<recorder::PcmBuffer> toneBuffer(int64_t frames, double rate = 48000,
                                                       uint32_t channels = 1, double startFrame = 0) {
    auto buffer = recorder::PcmBuffer::make(recorder::AudioFormat::standard(rate, channels), frames);
    buffer->setFrameLength(frames);
    for (uint32_t c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f)
            buffer->plane(c)[f] =
                float(0.5 * std::sin(2 * M_PI * 440.0 * (c + 1) * (startFrame + double(f)) / rate));
    return buffer;
}

// The first frame at which channel 0 rises above the threshold, or -1.
inline int64_t firstLoudFrame(const recorder::PcmBuffer& buffer, float threshold = 0.05f, int64_t from = 0) {
    for (int64_t f = from; f < buffer.frameLength(); ++f)
        if (std::fabs(buffer.plane(0)[f]) > threshold) return f;
    return -1;
}

inline double durationOf(const QString& path) {
    auto all = recorder::AudioFileReader::readAll(path);
    return double(all->frameLength()) / all->format().sampleRate;
}

// Seconds a recording's track holds on disk as it is written (0 before its first readable part).
inline double heldOnDisk(const recorder::RecordingSessionPaths& paths, recorder::RecordingTrackKind kind) {
    const auto url = paths.url(kind);
    return url ? recorder::AudioFileDuration::seconds(*url).value_or(0) : 0.0;
}

} // namespace sorvel::test
