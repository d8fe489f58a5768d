#include "Tone.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <numbers>
#include <sndfile.h>
#include <stdexcept>

namespace sorvel::test {

std::vector<float> Tone::samples() const {
    std::vector<float> out(size_t(frames()) * size_t(channels));
    const double step = 2.0 * std::numbers::pi * frequency / sampleRate;
    for (qsizetype frame = 0; frame < frames(); ++frame) {
        const auto value = float(amplitude * std::sin(step * double(frame)));
        for (int channel = 0; channel < channels; ++channel)
            out[size_t(frame) * size_t(channels) + size_t(channel)] = value;
    }
    return out;
}

QByteArray Tone::pcm16() const {
    const std::vector<float> values = samples();
    QByteArray out(qsizetype(values.size() * 2), Qt::Uninitialized);
    auto* data = reinterpret_cast<uchar*>(out.data());
    for (size_t i = 0; i < values.size(); ++i) {
        const auto sample = qint16(std::lround(std::clamp(values[i], -1.0f, 1.0f) * 32767.0f));
        qToLittleEndian(sample, data + i * 2);
    }
    return out;
}

void Tone::writeWav(const QString& path) const {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path.toStdString() + ": " + sf_strerror(nullptr));
    const std::vector<float> values = samples();
    const sf_count_t written = sf_writef_float(file, values.data(), frames());
    sf_close(file);
    if (written != frames()) throw std::runtime_error("short write to " + path.toStdString());
}

} // namespace sorvel::test
