#pragma once

#include "AudioDeviceInfo.h"
#include "MicrophoneAudioFileWriter.h"
#include "SorvelStorage/Async/SerialQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace sorvel::platform {
class PulseContext;
}

namespace sorvel::recorder {

class CaptureFailureReporter;
class CaptureJournal;
class MicrophoneEngine;
class MicrophoneTapConversion;

// Records the default microphone (a record stream on the default source, never a monitor) into
// microphone.caf, one channel. A one-second watchdog revives the stream when buffers stop for
// more than 3 s; a configuration change (the stream moved, suspended or failed, the default
// source changed) revives it at once. Every step goes to the journal on the microphone side.
class MicrophoneCaptureCoordinator {
public:
    static inline const QString queueLabel = QStringLiteral("company.dumo.sorvel.recorder.microphone");

    // Its queue runs on host's thread when one is given.
    MicrophoneCaptureCoordinator(CaptureFailureReporter* failures, CaptureJournal* journal,
                                 const async::SerialQueue* host = nullptr);
    ~MicrophoneCaptureCoordinator();
    MicrophoneCaptureCoordinator(const MicrophoneCaptureCoordinator&) = delete;
    MicrophoneCaptureCoordinator& operator=(const MicrophoneCaptureCoordinator&) = delete;

    // Throws RecorderError (captureFailed, writerFailed).
    void start(const QString& outputURL, std::optional<double> origin);
    void pause();
    // Throws captureFailed.
    void resume(double referenceGap);
    // The track ends at that host-clock instant: nothing later is written, and the watchdog rests.
    void endAt(double hostTime);
    // With an end, the track is drained to that instant first. Throws the writer's first failure.
    void stop(std::optional<double> until = std::nullopt);

    [[nodiscard]] MicrophoneAudioFileWriter& writer() { return m_writer; }
    [[nodiscard]] int engineGeneration() const { return m_engineGeneration; }

    static QString describe(const TrackStats& stats);

private:
    void journal(bool failure, const QString& text) const;
    std::optional<AudioDeviceInfo> defaultInput(std::optional<platform::PulseDevice>* device = nullptr) const;
    void ensurePulse();
    void newEngine();
    void install(AudioFormat format, bool loud);
    void watchConfiguration();
    void tick();
    void onConfigurationChange();
    void revive(const QString& reason);
    void replaceEngineIfInputIsStale(bool loud);
    std::exception_ptr restart(AudioFormat format, bool loud);
    [[nodiscard]] QString inputText() const;

    mutable std::mutex m_lock;
    CaptureFailureReporter* m_failures;
    CaptureJournal* m_journal;
    std::shared_ptr<platform::PulseContext> m_pulse;
    std::unique_ptr<MicrophoneEngine> m_engine;
    std::shared_ptr<MicrophoneTapConversion> m_conversion;
    int m_engineGeneration = 0;
    MicrophoneAudioFileWriter m_writer;
    int m_reviveAttempts = 0;
    int m_buffersAtRevive = 0;
    std::optional<AudioFormat> m_fileFormat;
    bool m_watchdog = false;
    // When the watchdog last looked, on the host clock.
    std::optional<double> m_lastTick;
    // Bumped for every engine, so a late notice from a replaced one is ignored.
    std::shared_ptr<std::atomic<int>> m_watchToken = std::make_shared<std::atomic<int>>(0);
    // Last: its thread ends first, before the members its timer uses.
    async::SerialQueue m_queue;
};

} // namespace sorvel::recorder
