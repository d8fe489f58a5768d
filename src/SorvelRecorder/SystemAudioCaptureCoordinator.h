#pragma once

#include "Platform/Audio/PulseContext.h"
#include "RecordingAudioSources.h"
#include "SampleBufferAssetWriter.h"
#include "SorvelStorage/Async/SerialQueue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace sorvel::recorder {

class CaptureFailureReporter;
class CaptureJournal;
class SinkInputMixer;

// Records what other programs play (everything, or one program's streams) into system.m4a,
// through the sink-input mixer, with a one-second stall watchdog. The stream is never paused:
// the capture coordinator pauses the writer.
class SystemAudioCaptureCoordinator {
public:
    static inline const QString queueLabel = QStringLiteral("company.dumo.sorvel.recorder.system-audio");

    // Its queue runs on host's thread when one is given.
    SystemAudioCaptureCoordinator(CaptureFailureReporter* failures, CaptureJournal* journal,
                                  const async::SerialQueue* host = nullptr);
    ~SystemAudioCaptureCoordinator();
    SystemAudioCaptureCoordinator(const SystemAudioCaptureCoordinator&) = delete;
    SystemAudioCaptureCoordinator& operator=(const SystemAudioCaptureCoordinator&) = delete;

    // Throws a RecorderError.
    void start(const QString& outputURL, const RecordingAudioSources::SystemAudioScope& scope,
               std::optional<double> origin);
    // The track ends at that host-clock instant: nothing later is written, and the watchdog rests.
    void endAt(double hostTime);
    // With an end, the track is filled up to that instant first. Throws a RecorderError.
    void stop(std::optional<double> until = std::nullopt);

    [[nodiscard]] SampleBufferAssetWriter& writer() { return m_writer; }

    // The mixed sound as it arrives, for a level meter: the first channel's samples, every
    // stride-th float, on the capture's thread. Silence between sounds arrives as silence.
    using SampleObserver = std::function<void(const float* samples, int64_t frames, int stride)>;
    void observeSamples(SampleObserver observer);

private:
    void journal(bool failure, const QString& text) const;
    void receive(const std::shared_ptr<PcmBuffer>& buffer, double hostTime);
    void startWatchdog();
    void checkStall();
    void streamStopped(const QString& reason);
    [[nodiscard]] TrackStats snapshot() const;

    SampleBufferAssetWriter m_writer;
    mutable std::mutex m_lock;
    CaptureFailureReporter* m_failures;
    CaptureJournal* m_journal;
    std::shared_ptr<platform::PulseContext> m_pulse;
    std::unique_ptr<platform::PulseContext::Watch> m_loss;
    std::unique_ptr<SinkInputMixer> m_stream;
    SampleObserver m_observer;
    std::optional<int> m_firstError;
    bool m_watchdog = false;
    bool m_stalled = false;
    std::optional<QDateTime> m_startedAt;
    // Host-clock end of the track, once one is set.
    std::optional<double> m_endAt;
    bool m_firstSampleLogged = false;
    async::SerialQueue m_queue;
};

} // namespace sorvel::recorder
