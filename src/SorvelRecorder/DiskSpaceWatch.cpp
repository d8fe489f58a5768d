/*
 * Measures free disk space and stops a recording before the space runs out. A timer on the watch's
 * own queue calls check each second; start and stop only set or clear the folder under the lock.
 * When free space falls below the reserve, which grows with the recording's length, check writes a
 * journal line, ends the tracks and reports the failure, in that order. The static helpers serve
 * the same sums without a running watch.
 */
#include "DiskSpaceWatch.h"

#include "AacFileEncoder.h"
#include "CaptureFailureReporter.h"
#include "CaptureJournal.h"
#include "HostClock.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cmath>
#include <sys/statvfs.h>

namespace sorvel::recorder {
namespace {

// Less than this left when a write fails: the disk is what failed it.
constexpr int64_t kNextToNothing = 1024 * 1024;

} // namespace

std::optional<int64_t> DiskSpaceWatch::available(const QString& folder) {
    QString path = QFileInfo(folder).absoluteFilePath();
    // The folder may not exist yet, so the path climbs to the nearest parent that does. The root
    // is its own parent, which ends the loop.
    while (!QFileInfo::exists(path) && path != QFileInfo(path).path())
        path = QFileInfo(path).path();
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0) return std::nullopt;
    // f_bavail leaves out blocks kept for the superuser, and it counts in units of f_frsize.
    return int64_t(volume.f_bavail) * int64_t(volume.f_frsize);
}

// An hour needs 33554432 + 3600 * 17000 = 94754432 bytes.
int64_t DiskSpaceWatch::reserve(double seconds) {
    return floor + int64_t(std::ceil(std::max(seconds, 0.0) * double(mixedBytesPerSecond)));
}

int64_t DiskSpaceWatch::bytesPerSecond(const RecordingAudioSources& sources, double microphoneRate) {
    int64_t bytes = mixedBytesPerSecond;
    // At 48000 Hz the microphone adds 192000 bytes a second, 209000 with the mixed track.
    if (sources.includesMicrophone) bytes += int64_t(std::ceil(microphoneRate)) * int64_t(sizeof(float));
    if (sources.systemAudio.captures()) bytes += AacFileEncoder::bitRate / 8;
    return bytes;
}

RecorderError::Case DiskSpaceWatch::writeFailure(const QString& folder) {
    const std::optional<int64_t> left = available(folder);
    // When the free space cannot be read, the failure stays writerFailed.
    return left && *left < kNextToNothing ? RecorderError::Case::diskFull : RecorderError::Case::writerFailed;
}

QString DiskSpaceWatch::note(RecorderError::Case failure) {
    return failure == RecorderError::Case::diskFull ? QStringLiteral(" - на диске не осталось места")
                                                    : QString();
}

QString DiskSpaceWatch::megabytes(int64_t bytes) {
    // Whole megabytes, rounded down.
    return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" МБ");
}

DiskSpaceWatch::DiskSpaceWatch(CaptureFailureReporter* failures, CaptureJournal* journal,
                               const async::SerialQueue* host, Ending ending)
    : m_failures(failures)
    , m_journal(journal)
    , m_ending(std::move(ending))
    , m_queue(host ? async::SerialQueue(queueLabel, *host) : async::SerialQueue(queueLabel)) {
    // A QTimer must be started on the thread that serves it, so it is made on the queue. It ticks
    // from construction on, and check returns at once while no folder is set.
    m_queue.post([this] {
        auto* timer = new QTimer(m_queue.context());
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, [this] { check(); });
        timer->start();
    });
}

void DiskSpaceWatch::start(const QString& folder) {
    const std::lock_guard lock(m_lock);
    m_folder = folder;
    m_startedAt = HostClock::now();
    // Arms the watch again, so each recording can report once.
    m_reported = false;
}

void DiskSpaceWatch::stop() {
    const std::lock_guard lock(m_lock);
    m_folder.reset();
}

void DiskSpaceWatch::check() {
    QString folder;
    double seconds = 0;
    {
        const std::lock_guard lock(m_lock);
        if (!m_folder || m_reported) return;
        folder = *m_folder;
        seconds = HostClock::now() - m_startedAt;
    }
    const std::optional<int64_t> left = available(folder);
    // An unreadable disk is no reason to stop; the next tick tries again.
    if (!left || *left >= reserve(seconds)) return;
    {
        const std::lock_guard lock(m_lock);
        // The disk was queried without the lock, so stop may have run meanwhile. Checking again
        // keeps a stopped recording from being reported.
        if (!m_folder || m_reported) return;
        m_reported = true;
    }
    if (m_journal)
        m_journal->deliver(
            CaptureEvent::Side::session, CaptureEvent::Level::failure,
            QStringLiteral("на диске свободно ") + megabytes(*left) +
                QStringLiteral(" - останавливаю запись, пока есть место сохранить записанное"));
    // Ended here, not when the stop arrives: the application says how much was kept before its
    // stop reaches the capture, a while later on a busy machine.
    const RecorderError full = m_ending ? RecorderError::diskFullAfter(m_ending(HostClock::now()))
                                        : RecorderError(RecorderError::Case::diskFull);
    if (m_failures) m_failures->report(full);
}

} // namespace sorvel::recorder
