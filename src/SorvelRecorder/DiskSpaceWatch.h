#pragma once

#include "RecorderError.h"
#include "RecordingAudioSources.h"
#include "SorvelStorage/Async/SerialQueue.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace sorvel::recorder {

class CaptureFailureReporter;
class CaptureJournal;

// Keeps a recording from filling its disk: once a second it looks at the free space of the
// session folder's file system and, when no more is left than the stop needs to save what was
// recorded (the mixed track, the session file, the record in the library), ends the recording's
// tracks at that instant and reports diskFull once, with the seconds they hold: however late the
// stop comes, the recording keeps what was said.
class DiskSpaceWatch {
public:
    // Ends the tracks at the host-clock instant; the seconds recorded until it.
    using Ending = std::function<double(double hostTime)>;

    static inline const QString queueLabel = QStringLiteral("company.dumo.sorvel.recorder.disk");

    // Kept free for the stop and the filing of the record, beside the mixed track.
    static constexpr int64_t floor = 32 * 1024 * 1024;
    // The mixed track the stop renders: AAC at 128 kbit/s with the container's share.
    static constexpr int64_t mixedBytesPerSecond = 17000;

    // Bytes this process may still write on the file system that holds the folder (or its
    // nearest folder that exists); none when the system cannot tell.
    static std::optional<int64_t> available(const QString& folder);
    // What the stop needs free after that many seconds of recording.
    static int64_t reserve(double seconds);
    // What a second of recording takes on disk, the mixed track included; a microphone track is
    // one channel of 32-bit samples at its rate.
    static int64_t bytesPerSecond(const RecordingAudioSources& sources, double microphoneRate = 48000);
    // The failure of a write on the folder's file system: diskFull when it holds next to nothing,
    // else writerFailed.
    static RecorderError::Case writeFailure(const QString& folder);
    // What a journal line of a failed write adds for that failure.
    static QString note(RecorderError::Case failure);
    // Bytes as the journal says them: "31 МБ".
    static QString megabytes(int64_t bytes);

    // Its queue runs on host's thread when one is given.
    DiskSpaceWatch(CaptureFailureReporter* failures, CaptureJournal* journal,
                   const async::SerialQueue* host = nullptr, Ending ending = {});
    DiskSpaceWatch(const DiskSpaceWatch&) = delete;
    DiskSpaceWatch& operator=(const DiskSpaceWatch&) = delete;

    // Watches the folder's file system from now on; the recording's length counts from now.
    void start(const QString& folder);
    void stop();

private:
    void check();

    CaptureFailureReporter* m_failures;
    CaptureJournal* m_journal;
    Ending m_ending;
    std::mutex m_lock;
    std::optional<QString> m_folder;
    double m_startedAt = 0;
    bool m_reported = false;
    // Last: its thread ends first, before the members its timer uses.
    async::SerialQueue m_queue;
};

} // namespace sorvel::recorder
