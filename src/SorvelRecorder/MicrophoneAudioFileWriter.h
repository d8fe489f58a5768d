#pragma once

#include "PcmBuffer.h"
#include "TrackStats.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace sorvel::recorder {

class CafFile;
class CaptureFailureReporter;
class CaptureJournal;

// Writes the microphone's mono buffers into microphone.caf, aligned to the recording's origin:
// silence before the first buffer (or its head cut); across each pause, silence for what the
// microphone missed beyond it, or the head cut of what it missed less. Times are host-clock seconds.
class MicrophoneAudioFileWriter {
public:
    struct Clock {
        std::function<QDateTime()> wall = [] { return QDateTime::currentDateTime(); };
        std::function<double()> host;
    };

    MicrophoneAudioFileWriter(CaptureFailureReporter* failures, CaptureJournal* journal);
    MicrophoneAudioFileWriter(CaptureFailureReporter* failures, CaptureJournal* journal, Clock clock);
    ~MicrophoneAudioFileWriter();
    MicrophoneAudioFileWriter(const MicrophoneAudioFileWriter&) = delete;
    MicrophoneAudioFileWriter& operator=(const MicrophoneAudioFileWriter&) = delete;

    // Throws RecorderError.writerFailed.
    void start(const QString& outputURL, AudioFormat format, std::optional<double> origin);
    // A buffer of the file's format, stamped at its first frame; never fails towards the caller.
    void write(const PcmBuffer& buffer, std::optional<double> hostTime);
    void resume(double referenceGap);
    // Seconds since the last write, start, resume or engine restart.
    [[nodiscard]] std::optional<double> silence() const;
    // Throws the first failure since start.
    void finish();

    void setPaused(bool paused);
    [[nodiscard]] bool isPaused() const;
    // The engine came back: silence counts from now.
    void touch();
    // Audio after this instant is not written (stop drains to the moment it was asked).
    void endAt(double hostTime);
    // Where the last written buffer ended, in host-clock seconds.
    [[nodiscard]] std::optional<double> lastEnd() const;
    [[nodiscard]] int buffers() const;
    // Statistics with their last-write time filled in.
    [[nodiscard]] TrackStats snapshot() const;

private:
    void journal(bool failure, const QString& text) const;
    const PcmBuffer* alignStart(const PcmBuffer& buffer, std::optional<double> start, double origin,
                                double gap, std::shared_ptr<PcmBuffer>& holder);
    void fillPauseGap(double gap, std::optional<double> start, int64_t pausedFrames);
    // What of the buffer is left once the head a pause still owes is cut; nothing when all of it goes.
    const PcmBuffer* cutPauseHead(const PcmBuffer& buffer, std::shared_ptr<PcmBuffer>& holder);
    std::optional<int64_t> writeSilence(double seconds);
    static std::shared_ptr<PcmBuffer> tail(const PcmBuffer& buffer, int64_t dropping);

    mutable std::mutex m_lock;
    CaptureFailureReporter* m_failures;
    CaptureJournal* m_journal;
    Clock m_clock;
    std::unique_ptr<CafFile> m_file;
    // The track's folder, whose free space tells a full disk from another failed write.
    QString m_folder;
    std::optional<int> m_firstError;
    std::optional<double> m_lastWrite;
    TrackStats m_stats;
    bool m_paused = false;
    std::optional<double> m_lastEnd;
    std::optional<double> m_pendingGap;
    // Frames the stream brought while paused, and frames still to leave out after the pause.
    int64_t m_pausedFrames = 0;
    int64_t m_pendingCut = 0;
    // Where the stream's next frame lies by its own count.
    std::optional<double> m_streamAt;
    std::optional<double> m_startOrigin;
    std::optional<double> m_endAt;
    double m_startedHost = 0;
};

} // namespace sorvel::recorder
