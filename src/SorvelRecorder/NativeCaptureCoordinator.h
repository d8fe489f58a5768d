#pragma once

#include "CaptureFailureReporter.h"
#include "CaptureJournal.h"
#include "DiskSpaceWatch.h"
#include "MicrophoneCaptureCoordinator.h"
#include "MixedAudioFileRenderer.h"
#include "RecorderCaptureCoordinating.h"
#include "SystemAudioCaptureCoordinator.h"

#include <mutex>

namespace sorvel::recorder {

// The one front through which a recording's audio is captured: both sides on one origin and one
// pause clock (host-clock seconds), the disk watched for room, the mixed track rendered at the
// stop. A stop always ends both sides: a track that failed to write keeps what it holds, its
// failure having been reported when it happened. The operations run their work off the calling
// thread; the blocking forms serve callers that have a thread of their own.
class NativeCaptureCoordinator final : public RecorderCaptureCoordinating {
public:
    NativeCaptureCoordinator();

    QCoro::Task<> start(RecordingSessionPaths paths, RecordingAudioSources sources) override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<> stop() override;
    void observeFailures(std::function<void(RecorderError)> handler) override;
    void observeEvents(std::function<void(const CaptureEvent&)> handler) override;
    // The call's mixed sound as it is recorded (see SystemAudioCaptureCoordinator::observeSamples).
    void observeSystemAudio(SystemAudioCaptureCoordinator::SampleObserver observer);

    void startNow(const RecordingSessionPaths& paths, const RecordingAudioSources& sources);
    void pauseNow();
    void resumeNow();
    void stopNow();

    // "микрофон + звук встречи (весь экран)", …, "источников нет".
    static QString describe(const RecordingAudioSources& sources);

    static inline const QString queueLabel = QStringLiteral("company.dumo.sorvel.recorder.capture");

private:
    void journal(bool failure, const QString& text);
    // Both sides end at the host-clock instant (the disk is full); the seconds recorded until it.
    double endAt(double hostTime);

    // The one thread of the capture's serial queues (journal, failures, both sides); first, so it
    // outlives them.
    async::SerialQueue m_capture;
    CaptureFailureReporter m_failures;
    CaptureJournal m_journal;
    MicrophoneCaptureCoordinator m_microphone;
    SystemAudioCaptureCoordinator m_systemAudio;
    MixedAudioFileRenderer m_mixer;
    DiskSpaceWatch m_disk;
    std::mutex m_lock;
    std::optional<RecordingSessionPaths> m_activePaths;
    RecordingAudioSources m_activeSources = RecordingAudioSources::preset();
    std::optional<double> m_pausedAt;
    // The recording's origin and the pauses that ended, on the host clock.
    std::optional<double> m_origin;
    double m_pausedSeconds = 0;
    // Where both sides were ended before the stop, if they were.
    std::optional<double> m_endedAt;
};

} // namespace sorvel::recorder
