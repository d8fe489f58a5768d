#pragma once

#include "AudioFileOutput.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>

namespace sorvel::async {
class SerialQueue;
}

namespace sorvel::platform {

// One audio file opened for playing, driven from the thread that opened it (which runs an event
// loop). Its decoder and sink live on an audio thread of their own, so a busy caller never makes
// playback stutter; the calls here only post to it and return at once, and what they change reads
// back at once. Destroying the player silences it.
class AudioFilePlayer : public QObject {
    Q_OBJECT
public:
    // Opens the file off the calling thread; nothing when it cannot be played (missing,
    // unreadable, not audio). The audio thread must outlive every player on it.
    static QCoro::Task<std::unique_ptr<AudioFilePlayer>>
    open(QString path, std::shared_ptr<async::SerialQueue> audioThread);
    ~AudioFilePlayer() override;

    [[nodiscard]] double duration() const { return m_duration; }
    // What is heard now, in seconds of the file.
    [[nodiscard]] double currentTime() const;
    // Clamped to the file.
    void setCurrentTime(double seconds);
    [[nodiscard]] bool isPlaying() const;
    void play();
    void pause();
    // Pitch-preserving speed, clamped to [0.5, 2.0].
    void setRate(float rate);

Q_SIGNALS:
    // The last frame has been heard; the player's own position is back at the beginning.
    void finished();
    // The output failed (no sound server, no device, a file that stopped decoding); playback
    // stands where it was last heard.
    void interrupted();

private:
    struct Shared;
    AudioFilePlayer(std::unique_ptr<AudioFileDecoder> decoder,
                    std::shared_ptr<async::SerialQueue> audioThread);
    void post(std::function<void(AudioFileOutput&, uint64_t command)> command);
    void deliver(AudioFileOutput::Event event);

    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<async::SerialQueue> m_audioThread;
    double m_duration;
    int m_sampleRate;
    // Commands issued, and what they will have made of the player once carried out.
    uint64_t m_issued = 0;
    double m_expectedSeconds = 0;
    bool m_expectedPlaying = false;
};

} // namespace sorvel::platform
