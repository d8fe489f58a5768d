/*
 * Runs a recording of the microphone, the system audio or both as one capture. The public
 * coroutines hand blocking work to the thread pool, where startNow(), pauseNow(), resumeNow() and
 * stopNow() drive the two sides in step and stopNow() finally renders the mix. Paths, sources and
 * pause times are shared with endAt(), which the disk watch calls, so they are read and written
 * under m_lock, and the lock is released before a side is called.
 */
#include "NativeCaptureCoordinator.h"

#include "CaptureErrorText.h"
#include "HostClock.h"
#include "SorvelStorage/Async/OffThread.h"

#include <algorithm>

namespace sorvel::recorder {
namespace {

using Case = RecorderError::Case;

// Runs blocking capture work on the thread pool; any error that is not a RecorderError leaves as
// captureFailed.
template <typename F>
QCoro::Task<> offThread(F work) {
    // The closure owns the work, so what it captured lives until the pool has run it.
    return async::offThread([work = std::move(work)] {
        try {
            work();
        } catch (const RecorderError&) {
            throw;
        } catch (...) {
            throw RecorderError(Case::captureFailed);
        }
    });
}

RecorderError asRecorderError(const std::exception& error) {
    // The error arrives as a std::exception reference, so the cast recovers the original case;
    // anything else becomes captureFailed.
    if (const auto* recorder = dynamic_cast<const RecorderError*>(&error)) return *recorder;
    return Case::captureFailed;
}

} // namespace

// Both sides and the disk watch get the same capture queue. The disk watch also gets endAt() as
// its callback and receives the seconds recorded up to that instant.
NativeCaptureCoordinator::NativeCaptureCoordinator()
    : m_capture(queueLabel)
    , m_failures(&m_capture)
    , m_journal(&m_capture)
    , m_microphone(&m_failures, &m_journal, &m_capture)
    , m_systemAudio(&m_failures, &m_journal, &m_capture)
    , m_mixer(&m_journal)
    , m_disk(&m_failures, &m_journal, &m_capture, [this](double at) { return endAt(at); }) {}

void NativeCaptureCoordinator::journal(bool failure, const QString& text) {
    m_journal.deliver(CaptureEvent::Side::session,
                      failure ? CaptureEvent::Level::failure : CaptureEvent::Level::info, text);
}

QString NativeCaptureCoordinator::describe(const RecordingAudioSources& sources) {
    QStringList parts;
    if (sources.includesMicrophone) parts << QStringLiteral("микрофон");
    using Kind = RecordingAudioSources::SystemAudioScope::Kind;
    if (sources.systemAudio.kind == Kind::everything) parts << QStringLiteral("звук встречи (весь экран)");
    if (sources.systemAudio.kind == Kind::application)
        parts << QStringLiteral("звук встречи (приложение ") + sources.systemAudio.bundleIdentifier +
                     QLatin1Char(')');
    return parts.isEmpty() ? QStringLiteral("источников нет") : parts.join(QStringLiteral(" + "));
}

void NativeCaptureCoordinator::observeFailures(std::function<void(RecorderError)> handler) {
    m_failures.setHandler(std::move(handler));
}

void NativeCaptureCoordinator::observeSystemAudio(SystemAudioCaptureCoordinator::SampleObserver observer) {
    m_systemAudio.observeSamples(std::move(observer));
}

void NativeCaptureCoordinator::observeEvents(std::function<void(const CaptureEvent&)> handler) {
    m_journal.setHandler(std::move(handler));
}

// Paths and sources are taken by value because the work may run after the caller's own objects are
// gone. The coordinator is captured as a plain pointer and must outlive the task.
QCoro::Task<> NativeCaptureCoordinator::start(RecordingSessionPaths paths, RecordingAudioSources sources) {
    return offThread(
        [this, paths = std::move(paths), sources = std::move(sources)] { startNow(paths, sources); });
}

QCoro::Task<> NativeCaptureCoordinator::pause() {
    return offThread([this] { pauseNow(); });
}

QCoro::Task<> NativeCaptureCoordinator::resume() {
    return offThread([this] { resumeNow(); });
}

QCoro::Task<> NativeCaptureCoordinator::stop() {
    return offThread([this] { stopNow(); });
}

// Starts the microphone, then the system audio, and stores the capture's state only once both have
// succeeded. If the second fails, the first is stopped again, so no half-started recording goes
// on.
void NativeCaptureCoordinator::startNow(const RecordingSessionPaths& paths,
                                        const RecordingAudioSources& sources) {
    const bool microphone = sources.includesMicrophone;
    const bool system = sources.systemAudio.captures();
    if (!microphone && !system) throw RecorderError(Case::noAudioSourceSelected);
    journal(false, QStringLiteral("старт · ") + describe(sources));
    // If the free space cannot be determined, the start goes ahead.
    if (const std::optional<int64_t> left = DiskSpaceWatch::available(paths.directoryURL);
        left && *left < DiskSpaceWatch::reserve(0)) {
        journal(true, QStringLiteral("старт отклонён: на диске свободно ") +
                          DiskSpaceWatch::megabytes(*left) +
                          QStringLiteral(" - записанное негде было бы сохранить"));
        throw RecorderError(Case::diskFull);
    }
    // Read once, before either side starts, so that two tracks share one zero. A side recording
    // alone is given no origin.
    const double origin = HostClock::now();
    if (microphone) {
        const std::optional<QString> track = paths.track(RecordingTrackKind::microphone);
        if (!track) throw RecorderError(Case::recoveryFailed);
        try {
            m_microphone.start(*track, system ? std::optional(origin) : std::nullopt);
        } catch (const std::exception& error) {
            journal(true, QStringLiteral("старт отклонён на стороне микрофона"));
            throw asRecorderError(error);
        }
    }
    // For failures on the system side, when the microphone is already running.
    auto stopMicrophone = [&] {
        if (!microphone) return;
        try {
            m_microphone.stop();
        } catch (const std::exception&) {
            // The start's own error is the one that counts.
        }
    };
    if (system) {
        const std::optional<QString> track = paths.track(RecordingTrackKind::system);
        if (!track) {
            stopMicrophone();
            throw RecorderError(Case::recoveryFailed);
        }
        try {
            m_systemAudio.start(*track, sources.systemAudio,
                                microphone ? std::optional(origin) : std::nullopt);
        } catch (const std::exception& error) {
            journal(true, QStringLiteral("старт отклонён на стороне звука встречи"));
            {
                const std::lock_guard lock(m_lock);
                // With no paths stored, a stopNow() after this failed start ends in recoveryFailed
                // and does not mix.
                m_activePaths.reset();
                m_activeSources = sources;
            }
            stopMicrophone();
            throw asRecorderError(error);
        }
    }
    journal(false, QStringLiteral("захват запущен"));
    {
        // The pause counters and the end mark belong to one recording; left over from the last
        // one, they would falsify the length endAt() works out.
        const std::lock_guard lock(m_lock);
        m_activePaths = paths;
        m_activeSources = sources;
        m_origin = origin;
        m_pausedSeconds = 0;
        m_pausedAt.reset();
        m_endedAt.reset();
    }
    // Last: what it ends is the capture just set.
    m_disk.start(paths.directoryURL);
}

double NativeCaptureCoordinator::endAt(double hostTime) {
    RecordingAudioSources sources;
    double recorded = 0;
    {
        const std::lock_guard lock(m_lock);
        // Kept for stopNow(), which must not let the tracks run past this instant.
        m_endedAt = hostTime;
        sources = m_activeSources;
        // Counts a pause still in progress as well. With origin 100, 10 s of earlier pauses, a
        // pause since 150 and an end at 160, paused is 20 and recorded is 160 - 100 - 20 = 40 s.
        const double paused = m_pausedSeconds + (m_pausedAt ? std::max(hostTime - *m_pausedAt, 0.0) : 0.0);
        if (m_origin) recorded = std::max(hostTime - *m_origin - paused, 0.0);
    }
    if (sources.includesMicrophone) m_microphone.endAt(hostTime);
    if (sources.systemAudio.captures()) m_systemAudio.endAt(hostTime);
    return recorded;
}

void NativeCaptureCoordinator::pauseNow() {
    RecordingAudioSources sources;
    {
        const std::lock_guard lock(m_lock);
        sources = m_activeSources;
    }
    journal(false, QStringLiteral("пауза"));
    // The microphone side is paused as a whole, while on the system side only the writer is.
    if (sources.includesMicrophone) m_microphone.pause();
    {
        const std::lock_guard lock(m_lock);
        // Fallback start of the gap, for resumeNow() when the system writer measures none.
        m_pausedAt = HostClock::now();
    }
    if (sources.systemAudio.captures()) m_systemAudio.writer().pause();
}

// The system audio resumes first because its writer can measure the length of the pause. The
// microphone is then given that same gap, so both tracks leave out an equal stretch and stay
// aligned.
void NativeCaptureCoordinator::resumeNow() {
    RecordingAudioSources sources;
    std::optional<double> pausedAt;
    {
        const std::lock_guard lock(m_lock);
        sources = m_activeSources;
    }
    journal(false, QStringLiteral("продолжение"));
    {
        const std::lock_guard lock(m_lock);
        // Taken and cleared in one step, so a second resume without a pause in between gets a
        // clock gap of 0.
        pausedAt = std::exchange(m_pausedAt, std::nullopt);
    }
    double gap = pausedAt ? std::max(HostClock::now() - *pausedAt, 0.0) : 0.0;
    if (sources.systemAudio.captures()) {
        // The writer's own figure wins over the clock; without one, the clock gap stays in use and
        // the journal says so.
        if (const std::optional<double> measured = m_systemAudio.writer().resume())
            gap = *measured;
        else
            journal(true, QStringLiteral(
                              "продолжение: звук встречи не стоял на паузе - пропуск для микрофона взят по "
                              "часам записи"));
    }
    {
        const std::lock_guard lock(m_lock);
        // Adds up over the recording, for endAt() to subtract.
        m_pausedSeconds += gap;
    }
    if (sources.includesMicrophone) {
        try {
            m_microphone.resume(gap);
        } catch (const std::exception& error) {
            // The resume failed as a whole, so the system track is paused again and does not run
            // on without the microphone.
            if (sources.systemAudio.captures()) m_systemAudio.writer().pause();
            throw asRecorderError(error);
        }
    }
}

// Ends both sides at one instant, then mixes. Errors from a side are journaled and do not
// interrupt the stop; only missing paths make it throw.
void NativeCaptureCoordinator::stopNow() {
    RecordingAudioSources sources;
    std::optional<RecordingSessionPaths> paths;
    {
        const std::lock_guard lock(m_lock);
        sources = m_activeSources;
        // Taken out of the state, so a second stop finds none and cannot render the mix again.
        paths = std::exchange(m_activePaths, std::nullopt);
    }
    // Stopped before m_endedAt is taken, so an end the watch has set by then still counts. Called
    // without m_lock, which endAt() needs.
    m_disk.stop();
    std::optional<double> ended;
    {
        const std::lock_guard lock(m_lock);
        ended = std::exchange(m_endedAt, std::nullopt);
    }
    journal(false, QStringLiteral("остановка"));
    // Both tracks end at the moment the stop was asked for, or where the full disk ended them.
    // What a side throws here is what its files went through (a write that failed, a stream the
    // server took away): the capture has ended all the same, and the track keeps what it holds.
    const double until = std::min(ended.value_or(HostClock::now()), HostClock::now());
    // Both sides get the same limit: if the disk ended the tracks at 500 and the stop comes at
    // 520, it is 500. Without such an end it is the present moment.
    if (sources.includesMicrophone) {
        try {
            m_microphone.stop(until);
        } catch (const std::exception& error) {
            journal(true,
                    QStringLiteral("остановка: микрофон отдал ошибку ") + CaptureErrorText::describe(error));
        }
    }
    if (sources.systemAudio.captures()) {
        try {
            m_systemAudio.stop(until);
        } catch (const std::exception& error) {
            journal(true, QStringLiteral("остановка: звук встречи отдал ошибку ") +
                              CaptureErrorText::describe(error));
        }
    }
    // Checked only after both sides have stopped, so the capture ends even when there is nowhere
    // to put a mix.
    if (!paths) {
        const RecorderError error(Case::recoveryFailed);
        journal(true, QStringLiteral("смешанная дорожка не собралась: ") + CaptureErrorText::describe(error));
        throw error;
    }
    // Without the mix the tracks themselves are transcribed; the stop is no less confirmed.
    try {
        // Reads the track files, so it has to come after both sides have stopped.
        m_mixer.renderMixedAudio(*paths, sources);
    } catch (const std::exception& error) {
        journal(true, QStringLiteral("смешанная дорожка не собралась: ") + CaptureErrorText::describe(error) +
                          QStringLiteral(" - дорожки остались как записаны"));
        return;
    }
    journal(false, QStringLiteral("смешанная дорожка собрана"));
}

} // namespace sorvel::recorder
