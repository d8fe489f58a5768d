/*
 * Decodes a whole sound file through libsndfile into interleaved floats and keeps at most its
 * first two channels.
 */
#include "SoundClip.h"

#include <QFile>
#include <sndfile.h>

namespace sorvel::platform {

std::shared_ptr<const SoundClip> SoundClip::load(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) return nullptr;
    auto clip = std::make_shared<SoundClip>();
    clip->sampleRate = info.samplerate;
    clip->channels = std::min(info.channels, 2);
    std::vector<float> all(size_t(info.frames) * size_t(info.channels));
    // Counts frames, not samples, and may return fewer than the header announced; only those read
    // are copied below.
    const sf_count_t read = sf_readf_float(file, all.data(), info.frames);
    sf_close(file);
    if (read <= 0 || info.samplerate <= 0 || info.channels <= 0) return nullptr;
    clip->samples.reserve(size_t(read) * size_t(clip->channels));
    // The source index steps by the file's own channel count: with 6 channels, frame 10 takes
    // samples 60 and 61 and skips 62 to 65.
    for (sf_count_t frame = 0; frame < read; ++frame)
        for (int channel = 0; channel < clip->channels; ++channel)
            clip->samples.push_back(all[size_t(frame) * size_t(info.channels) + size_t(channel)]);
    return clip;
}

} // namespace sorvel::platform
