#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace sorvel::whisper {

// The microphone as speech recognition hears it: 16 kHz mono float samples collected in
// 1,600-sample buffers (whatever pieces the sound server hands over), with one loudness entry
// per buffer. The samples and loudness lists are read and emptied by the owner's thread; the
// source delivers on a thread of its own, so they sit behind one mutex.
class AudioProcessor {
public:
    static constexpr int sampleRate = 16000;
    static constexpr std::size_t bufferLength = 1600;

    // Where the sound comes from: the default microphone, or a test's feed.
    class Source {
    public:
        virtual ~Source() = default;
        // Whether the sound server lets us record; may prepare the recording for start().
        // Resumes on the caller's thread; never throws (a failure shows at start()).
        virtual QCoro::Task<bool> requestAccess() = 0;
        // Starts handing over samples (16 kHz mono) from any thread; throws when it cannot.
        virtual void start(std::function<void(const float* samples, std::size_t count)> deliver) = 0;
        // Stops and drops what requestAccess() prepared; nothing is delivered once it returns.
        virtual void stop() = 0;
    };

    // The default microphone (never a monitor) through the sound server, the stream named so.
    static std::unique_ptr<Source> microphone(const QString& streamName);

    explicit AudioProcessor(std::unique_ptr<Source> source);
    ~AudioProcessor();
    AudioProcessor(const AudioProcessor&) = delete;
    AudioProcessor& operator=(const AudioProcessor&) = delete;

    QCoro::Task<bool> requestRecordPermission();
    // Starts collecting from an empty buffer; throws the source's failure.
    void startRecordingLive();
    void stopRecording();
    [[nodiscard]] bool isRecording() const;

    // Every sample since recording started.
    [[nodiscard]] std::vector<float> audioSamples() const;
    [[nodiscard]] std::size_t sampleCount() const;
    // The samples [first, sampleCount()) at most maxLength long (the newest), and sampleCount().
    [[nodiscard]] std::pair<std::vector<float>, std::size_t> newestSamples(std::size_t first,
                                                                           std::size_t maxLength) const;
    // Empties the samples and the loudness lists, so nothing of one session reaches the next.
    void purgeAudioSamples();
    // The samples, leaving the buffer and the loudness lists empty.
    std::vector<float> takeAudioSamples();

    // One per received buffer, in [0, 1] (see relativeEnergy).
    [[nodiscard]] std::vector<float> relativeEnergies() const;
    // The last relative energy clamped to [0, 1]; 0 when there is none.
    [[nodiscard]] double lastRelativeEnergy() const;

    // A buffer's loudness against the quietest of the previous (up to 20) buffers: 20·log10 of its
    // RMS on a scale from the quietest one's level (never below 1e-8) to full scale, clamped to
    // [0, 1]; 0 for a first buffer.
    static float relativeEnergy(float rms, std::span<const float> previousRMS);

    // What the source delivers; any thread.
    void receive(const float* samples, std::size_t count);

private:
    std::unique_ptr<Source> m_source;
    mutable std::mutex m_lock;
    // Under the lock.
    bool m_recording = false;
    std::vector<float> m_samples;
    std::vector<float> m_partial;
    std::vector<float> m_energies;
    std::vector<float> m_relative;
};

} // namespace sorvel::whisper
