#pragma once

#include "AudioOutputStream.h"
#include "StretchedFileReader.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QTimer;

namespace sorvel::platform {

// The sounding half of a file player, made, used and destroyed on its audio thread (one with an
// event loop): reads the file through the tempo stretch into a Qt Multimedia sink, a few tenths
// of a second ahead, and reports what is heard. A sink exists only while the file plays.
class AudioFileOutput {
public:
    enum class Event { progress, ended, failed };
    struct Report {
        // The file time of what is heard now: the frames handed to the sink, less what the sink
        // still holds, mapped through the tempo they were made at.
        double seconds = 0;
        bool playing = false;
        // The tempo of what is heard, for guessing between reports.
        double tempo = 1.0;
        // The last command carried out.
        uint64_t applied = 0;
        std::chrono::steady_clock::time_point at;
    };
    using Notify = std::function<void(Event, const Report&)>;

    AudioFileOutput(std::unique_ptr<AudioFileDecoder> decoder, Notify notify);
    ~AudioFileOutput();
    AudioFileOutput(const AudioFileOutput&) = delete;
    AudioFileOutput& operator=(const AudioFileOutput&) = delete;

    // Each command carries its number, reported back once carried out.
    void play(uint64_t command);
    // Stops the sink at once and stays where the sound was heard.
    void pause(uint64_t command);
    void seek(int64_t frame, uint64_t command);
    // Takes hold within the sink's buffer, without repeating or skipping audio.
    void setTempo(double tempo, uint64_t command);

private:
    void startSink();
    void stopSink();
    void feed();
    void feedSink();
    void guarded(const std::function<void()>& work);
    [[nodiscard]] int64_t heardOutputFrames() const;
    [[nodiscard]] int64_t heardFileFrame() const;
    void report(Event event, int64_t fileFrame);
    void fail();

    StretchedFileReader m_reader;
    Notify m_notify;
    AudioOutputStream m_output;
    std::unique_ptr<QTimer> m_feeder;
    QIODevice* m_io = nullptr;
    std::vector<float> m_block;
    int64_t m_written = 0;
    // Where playback stands while no sink plays, and what was last heard while one does.
    int64_t m_restFrame = 0;
    int64_t m_lastHeard = 0;
    uint64_t m_applied = 0;
    std::chrono::steady_clock::time_point m_drainedAt;
};

} // namespace sorvel::platform
