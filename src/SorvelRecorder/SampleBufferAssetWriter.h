#pragma once

#include "PcmBuffer.h"
#include "TrackStats.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sorvel::recorder {

class AacFileEncoder;
class CaptureFailureReporter;
class CaptureJournal;

// Writes the system-audio stream into system.m4a (AAC, fragmented MP4). Pauses are left out of
// the time line; with an origin, silence before the first buffer starts the file at the
// recording's origin. Appends go into a bounded queue that an encoder thread drains: a full
// queue drops the buffer rather than stalling the stream.
class SampleBufferAssetWriter {
public:
    // AVAssetWriter's numbers, kept for the journal: 0 not yet writing … 4 cancelled.
    enum class Status { unknown = 0, writing = 1, completed = 2, failed = 3, cancelled = 4 };

    // One buffer of the stream: float audio and the host-clock seconds of its first frame.
    struct SampleBuffer {
        std::shared_ptr<PcmBuffer> audio;
        double presentationTime = 0;
        bool linearPCM = true;
    };
    using HostTime = std::function<std::optional<double>()>;

    struct Clock {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        // The pause clock: host-clock seconds.
        std::function<double()> host;
    };

    static constexpr size_t queueCapacity = 64;

    SampleBufferAssetWriter(Clock clock, CaptureFailureReporter* failures, CaptureJournal* journal);
    ~SampleBufferAssetWriter();
    SampleBufferAssetWriter(const SampleBufferAssetWriter&) = delete;
    SampleBufferAssetWriter& operator=(const SampleBufferAssetWriter&) = delete;

    // Throws a RecorderError.
    void start(const QString& outputURL, std::optional<double> origin);
    void append(const SampleBuffer& buffer, const HostTime& hostTime);
    void pause();
    // The pause's length in seconds, or nothing when the writer was not paused.
    std::optional<double> resume();
    // Throws a RecorderError; the file is complete afterwards, also after a failed append.
    void finish();

    [[nodiscard]] bool isPaused() const;
    [[nodiscard]] TrackStats snapshot() const;
    // The encoder's queue is full: tests hold the encoder to see drops.
    void holdEncoder(bool held);
    // Waits until the encoder has taken every queued buffer: tests that feed faster than real
    // time keep within the queue.
    void waitForEncoder();

private:
    struct Job {
        std::shared_ptr<PcmBuffer> audio;
        int64_t silence = 0;
    };

    void journal(bool failure, const QString& text) const;
    struct Piece {
        int64_t from;
        int64_t until;
        // Seconds of pauses before it.
        double paused;
    };
    [[nodiscard]] std::vector<Piece> unpaused(const SampleBuffer& buffer) const;
    void appendPiece(const SampleBuffer& buffer, double paused, const HostTime& hostTime);
    Job placed(const SampleBuffer& buffer, double paused);
    [[nodiscard]] bool readyForMoreMediaData() const;
    bool enqueue(Job job);
    std::optional<std::pair<int64_t, double>> startSilence(const SampleBuffer& buffer, double origin,
                                                           double paused, std::optional<double> hostTime);
    void runEncoder();
    void stopEncoder();
    // Called with m_lock held: the first failed write, journaled with that line and reported.
    void writeFailed(const QString& line);

    mutable std::mutex m_lock;
    Clock m_clock;
    CaptureFailureReporter* m_failures;
    CaptureJournal* m_journal;
    bool m_open = false;
    // The track's folder, whose free space tells a full disk from another failed write.
    QString m_folder;
    bool m_didStartSession = false;
    std::optional<int> m_firstError;
    bool m_isPaused = false;
    std::optional<double> m_pauseStartedAt;
    // The pauses since start, host-clock seconds from and to.
    std::vector<std::pair<double, double>> m_pauses;
    TrackStats m_stats;
    std::optional<double> m_origin;
    // Where the written audio ends on the paused-out presentation time line.
    std::optional<double> m_writtenEnd;
    bool m_droppedOnce = false;

    // The encoder thread's side, under m_queueLock.
    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<Job> m_queue;
    std::unique_ptr<AacFileEncoder> m_encoder;
    Status m_status = Status::unknown;
    bool m_closing = false;
    bool m_held = false;
    std::exception_ptr m_encoderError;
    std::thread m_thread;
};

} // namespace sorvel::recorder
