#pragma once

#include "AudioOutputStream.h"
#include "SoundClip.h"

#include <chrono>
#include <memory>

class QTimer;

namespace sorvel::platform {

// One player of a sound held in memory, made and used on one thread with an event loop. Its
// stream to the sound server opens when it starts and closes once the sound has been heard, so
// no stream stays open while nothing sounds.
class SoundVoice {
public:
    SoundVoice(std::shared_ptr<const SoundClip> clip, float volume);
    ~SoundVoice();
    SoundVoice(const SoundVoice&) = delete;
    SoundVoice& operator=(const SoundVoice&) = delete;

    [[nodiscard]] bool isPlaying() const { return m_output.isOpen(); }
    // From the beginning; a voice still sounding starts over. Nothing happens without an output.
    void start();
    void stop();
    void setVolume(float volume) { m_output.setVolume(volume); }

private:
    void feed();

    std::shared_ptr<const SoundClip> m_clip;
    AudioOutputStream m_output;
    std::unique_ptr<QTimer> m_feeder;
    QIODevice* m_io = nullptr;
    int64_t m_written = 0;
    std::chrono::steady_clock::time_point m_writtenAt;
};

} // namespace sorvel::platform
