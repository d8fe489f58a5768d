#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace sorvel::platform {

// A short sound decoded once into memory (libsndfile reads CAF, WAV and the like), as
// interleaved float, at most two channels.
struct SoundClip {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;

    [[nodiscard]] int64_t frames() const { return channels ? int64_t(samples.size()) / channels : 0; }

    // Nothing when the file is missing or cannot be read as sound.
    static std::shared_ptr<const SoundClip> load(const QString& path);
};

} // namespace sorvel::platform
