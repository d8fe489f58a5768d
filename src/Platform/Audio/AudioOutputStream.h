#pragma once

#include <QString>
#include <chrono>
#include <memory>

class QAudioSink;
class QIODevice;

namespace sorvel::platform {

// A stream of interleaved float to the default output, opened by start() and closed by stop(),
// made and used on one thread with an event loop. Its Qt sink is kept across streams: Qt's
// PulseAudio sink can still be called back for a stream it closed (the drain it starts when a
// stream runs dry), so a sink object is never deleted right after its stream; one that served
// another output is retired a while later.
class AudioOutputStream {
public:
    AudioOutputStream(int sampleRate, int channels, std::chrono::milliseconds buffer, float volume = 1.0f);
    ~AudioOutputStream();
    AudioOutputStream(const AudioOutputStream&) = delete;
    AudioOutputStream& operator=(const AudioOutputStream&) = delete;

    // Where to write the sound; nothing when there is no output, or it cannot be opened.
    QIODevice* start();
    // Silent at once.
    void stop();
    [[nodiscard]] bool isOpen() const { return m_io; }
    // The stream broke (the sound server or the device went away).
    [[nodiscard]] bool failed() const;
    [[nodiscard]] qsizetype bytesFree() const;
    // Microseconds of the stream heard so far: what was written less what the server still holds.
    [[nodiscard]] qint64 processedUSecs() const;
    // Takes effect at once on a stream that is open, and on every later one.
    void setVolume(float volume);

private:
    int m_sampleRate;
    int m_channels;
    std::chrono::milliseconds m_buffer;
    float m_volume;
    std::unique_ptr<QAudioSink> m_sink;
    QByteArray m_device;
    QIODevice* m_io = nullptr;
};

} // namespace sorvel::platform
