/*
 * Records system sound to a file: start checks that the server has a sink and the chosen
 * application, opens the writer and runs a SinkInputMixer, whose buffers reach receive to be
 * trimmed, shown to an observer and appended. Callers, the sound server's loop thread and the
 * queue share the recording's state under m_lock. A timer on the queue journals stalls, and a lost
 * connection is remembered until stop, which drains the mixer, finishes the writer and only then
 * throws. The mixer refers to the connection, so it has to be destroyed before that reference is
 * let go.
 */
#include "SystemAudioCaptureCoordinator.h"

#include "CaptureErrorText.h"
#include "CaptureFailureReporter.h"
#include "CaptureJournal.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseDevice.h"
#include "Platform/Audio/PulseError.h"
#include "RecorderError.h"
#include "SinkInputMixer.h"
#include "SinkMonitorStandby.h"

#include <QTimer>
#include <cmath>

namespace sorvel::recorder {
namespace {

using platform::PulseContext;
using Scope = RecordingAudioSources::SystemAudioScope;

// Checked once a second, so a stall is usually journalled three to four seconds after the last
// buffer.
constexpr double kStallSeconds = 3.0;

} // namespace

SystemAudioCaptureCoordinator::SystemAudioCaptureCoordinator(CaptureFailureReporter* failures,
                                                             CaptureJournal* journal,
                                                             const async::SerialQueue* host)
    : m_writer({}, failures, journal)
    , m_failures(failures)
    , m_journal(journal)
    , m_queue(host ? async::SerialQueue(queueLabel, *host) : async::SerialQueue(queueLabel)) {
    m_queue.post([this] {
        // Made on the queue because a QTimer fires in the thread it lives in; the queue's context
        // is its parent and deletes it.
        auto* timer = new QTimer(m_queue.context());
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, [this] { checkStall(); });
        timer->start();
    });
}

SystemAudioCaptureCoordinator::~SystemAudioCaptureCoordinator() {
    std::unique_ptr<SinkInputMixer> stream;
    std::unique_ptr<PulseContext::Watch> loss;
    std::shared_ptr<PulseContext> pulse;
    {
        // Only moved out under the lock and destroyed after it: receive takes the same lock on the
        // loop thread, and a teardown that waits for that thread while holding it would never end.
        const std::lock_guard lock(m_lock);
        m_watchdog = false;
        stream = std::move(m_stream);
        loss = std::move(m_loss);
        pulse = std::move(m_pulse);
    }
    if (stream) {
        // The order matters: the mixer goes first, then the watch, and the connection reference
        // last, when the locals end.
        stream.reset();
        SinkMonitorStandby::shared().lend(false);
    }
    loss.reset();
}

void SystemAudioCaptureCoordinator::journal(bool failure, const QString& text) const {
    if (m_journal)
        m_journal->deliver(CaptureEvent::Side::systemAudio,
                           failure ? CaptureEvent::Level::failure : CaptureEvent::Level::info, text);
}

TrackStats SystemAudioCaptureCoordinator::snapshot() const {
    return m_writer.snapshot();
}

// Everything that can be refused beforehand (no server, no sink, no such application) throws
// before the writer starts, so a refused start leaves no track begun.
void SystemAudioCaptureCoordinator::start(const QString& outputURL, const Scope& scope,
                                          std::optional<double> origin) {
    std::shared_ptr<PulseContext> pulse;
    std::vector<platform::PulseDevice> sinks;
    std::vector<platform::PulseClient> applications;
    try {
        pulse = PulseContext::shared();
        sinks = pulse->devices(platform::PulseDevice::Kind::sink);
        // The server's clients, the stand-in for running applications.
        applications = pulse->clients();
    } catch (const std::exception& error) {
        journal(true, QStringLiteral("список источников не получен: ") + CaptureErrorText::describe(error));
        throw RecorderError(RecorderError::Case::captureFailed);
    }
    journal(false, QStringLiteral("источники: экранов ") + QString::number(sinks.size()) +
                       QStringLiteral(", приложений ") + QString::number(applications.size()));
    if (sinks.empty()) {
        journal(true, QStringLiteral("система не вернула ни одного экрана"));
        throw RecorderError(RecorderError::Case::noShareableContent);
    }
    const bool oneApplication = scope.kind == Scope::Kind::application;
    // Clients are searched only for the one-application scope; recording the whole system does not
    // depend on who is connected.
    if (oneApplication &&
        std::none_of(applications.begin(), applications.end(), [&](const platform::PulseClient& client) {
            return SinkInputMixer::matches(client.properties, scope.bundleIdentifier);
        })) {
        journal(true, QStringLiteral("приложение ") + scope.bundleIdentifier +
                          QStringLiteral(" не найдено среди запущенных"));
        throw RecorderError(RecorderError::Case::selectedApplicationUnavailable);
    }
    // Started ahead of the mixer, whose buffers can arrive on the loop thread before its start
    // returns.
    m_writer.start(outputURL, origin);

    auto stream = std::make_unique<SinkInputMixer>(
        *pulse, scope, [this](const std::shared_ptr<PcmBuffer>& buffer, double at) { receive(buffer, at); },
        [this](bool failure, const QString& text) { journal(failure, text); });
    std::unique_ptr<PulseContext::Watch> loss = pulse->watchLoss([this] {
        // The loop thread: the report goes through the queue.
        m_queue.post(
            [this] { streamStopped(CaptureErrorText::describe(platform::PulseError::connectionLost())); });
    });
    {
        // Set before the mixer starts, for receive reads all of it with the first buffer: an end
        // left from an earlier recording would make it drop everything later than that instant.
        const std::lock_guard lock(m_lock);
        m_firstSampleLogged = false;
        m_startedAt = QDateTime::currentDateTime();
        m_endAt.reset();
    }
    try {
        stream->start();
        // The monitors open before are the mixer's now; no more open until the stop.
        SinkMonitorStandby::shared().lend(true);
    } catch (const std::exception& error) {
        journal(true, QStringLiteral("поток не запустился: ") + CaptureErrorText::describe(error));
        // The mixer is gone before the loan ends, so the standby does not reopen monitors beside
        // it.
        stream.reset();
        loss.reset();
        SinkMonitorStandby::shared().lend(false);
        // The writer is already running and has to be closed here; its own error gives way to
        // captureFailed, the cause the caller is told.
        try {
            m_writer.finish();
        } catch (const RecorderError&) {
        }
        throw RecorderError(RecorderError::Case::captureFailed);
    }
    {
        const std::lock_guard lock(m_lock);
        m_pulse = std::move(pulse);
        m_loss = std::move(loss);
        m_stream = std::move(stream);
    }
    journal(false, QStringLiteral("поток запущен, фильтр: ") +
                       (oneApplication ? QStringLiteral("одно приложение") : QStringLiteral("весь экран")));
    startWatchdog();
}

void SystemAudioCaptureCoordinator::observeSamples(SampleObserver observer) {
    const std::lock_guard lock(m_lock);
    m_observer = std::move(observer);
}

// Takes effect in receive, buffer by buffer; the mixer itself runs on until stop.
void SystemAudioCaptureCoordinator::endAt(double hostTime) {
    const std::lock_guard lock(m_lock);
    // Buffers that no longer reach the file are no stall.
    m_watchdog = false;
    m_endAt = hostTime;
}

void SystemAudioCaptureCoordinator::receive(const std::shared_ptr<PcmBuffer>& input, double hostTime) {
    bool first = false;
    qint64 elapsed = 0;
    SampleObserver observer;
    std::optional<double> end;
    {
        // Copied out so that neither the observer nor the writer runs under the lock.
        const std::lock_guard lock(m_lock);
        first = !std::exchange(m_firstSampleLogged, true);
        if (m_startedAt) elapsed = m_startedAt->msecsTo(QDateTime::currentDateTime());
        observer = m_observer;
        end = m_endAt;
    }
    std::shared_ptr<PcmBuffer> buffer = input;
    if (end) {
        // Frames left before the end: with the end at 10.00 and 48000 Hz, a 960-frame buffer
        // stamped 9.99 keeps its first 480, and one stamped 10.00 is dropped whole.
        const auto keep = int64_t(std::llround((*end - hostTime) * buffer->format().sampleRate));
        if (keep <= 0) return;
        if (keep < buffer->frameLength()) buffer = buffer->slice(0, keep);
    }
    // Gets the trimmed buffer on the mixer's delivery thread, ahead of the writer, so a slow
    // observer holds up the recording.
    if (observer && buffer->frameLength() > 0)
        observer(buffer->plane(0), buffer->frameLength(), int(buffer->samplesPerFrameInPlane()));
    if (first)
        journal(false,
                QStringLiteral("первый буфер через ") + QString::number(elapsed) + QStringLiteral(" мс"));
    // The mixer's clock is the host clock: presentation and host time are one.
    m_writer.append({buffer, hostTime, true}, [hostTime] { return std::optional<double>(hostTime); });
}

void SystemAudioCaptureCoordinator::startWatchdog() {
    const std::lock_guard lock(m_lock);
    m_watchdog = true;
    m_stalled = false;
    // Counted anew from here, so the time start itself took is not taken for silence.
    m_startedAt = QDateTime::currentDateTime();
}

void SystemAudioCaptureCoordinator::checkStall() {
    // Taken before m_lock, so the writer is never asked while it is held.
    const TrackStats stats = snapshot();
    std::optional<QDateTime> reference;
    bool previous = false;
    bool alive = false;
    bool stalled = false;
    double silence = 0;
    {
        const std::lock_guard lock(m_lock);
        if (!m_watchdog) return;
        // Until the writer has a last buffer to tell of, silence counts from the start.
        reference = stats.lastAt ? stats.lastAt : m_startedAt;
        if (reference) silence = double(reference->msecsTo(QDateTime::currentDateTime())) / 1000.0;
        stalled = reference && silence > kStallSeconds && !stats.paused;
        previous = std::exchange(m_stalled, stalled);
        alive = m_stream != nullptr;
    }
    // Only a change is journalled: a silence of 3.4 s writes one line saying 3, the checks after
    // it write nothing, and the return of buffers writes one more.
    if (stalled == previous) return;
    if (stalled)
        journal(true, QStringLiteral("буферы не приходят ") + QString::number(int64_t(std::trunc(silence))) +
                          QStringLiteral(" с · поток ") +
                          (alive ? QStringLiteral("ещё числится живым") : QStringLiteral("уже снят")) +
                          QStringLiteral(" · ") + stats.line());
    else
        journal(false, QStringLiteral("буферы снова идут · ") + stats.line());
}

// The server ended the connection while capturing.
void SystemAudioCaptureCoordinator::streamStopped(const QString& reason) {
    {
        const std::lock_guard lock(m_lock);
        // Once stop has taken the mixer, a loss report still waiting in the queue is no failure of
        // the recording.
        if (!m_stream) return;
        // The first error is kept for stop to throw; the mixer stays in place until then.
        if (!m_firstError) m_firstError = int(RecorderError::Case::captureFailed);
    }
    journal(true, QStringLiteral("поток остановлен системой: ") + reason + QStringLiteral(" · ") +
                      snapshot().line());
    if (m_failures) m_failures->report(RecorderError::Case::captureFailed);
}

void SystemAudioCaptureCoordinator::stop(std::optional<double> until) {
    std::unique_ptr<SinkInputMixer> stream;
    std::unique_ptr<PulseContext::Watch> loss;
    std::shared_ptr<PulseContext> pulse;
    {
        const std::lock_guard lock(m_lock);
        m_watchdog = false;
        stream = std::move(m_stream);
        loss = std::move(m_loss);
        pulse = std::move(m_pulse);
    }
    journal(false, QStringLiteral("остановка · поток ") +
                       (stream ? QStringLiteral("жив") : QStringLiteral("уже снят")) + QStringLiteral(" · ") +
                       snapshot().line());
    if (stream) {
        try {
            // The watch ends first, so a connection that goes while the mixer drains is not
            // reported through it.
            loss.reset();
            // Finishing up to an instant waits for its sound to arrive, which a dead connection
            // cannot bring; then the mixer finishes without one.
            stream->finish(pulse && pulse->isReady() ? until : std::nullopt);
        } catch (const std::exception& error) {
            // Noted rather than thrown, so that the writer below is still finished.
            journal(true, QStringLiteral("поток не остановился: ") + CaptureErrorText::describe(error));
            const std::lock_guard lock(m_lock);
            if (!m_firstError) m_firstError = int(RecorderError::Case::captureFailed);
            if (m_failures) m_failures->report(RecorderError::Case::captureFailed);
        }
        stream.reset();
        SinkMonitorStandby::shared().lend(false);
    }
    loss.reset();
    pulse.reset();
    std::optional<int> firstError;
    std::exception_ptr writerError;
    try {
        // Runs once the mixer is destroyed, so no buffer is appended behind it; its error is held
        // until the state is cleared.
        m_writer.finish();
    } catch (...) {
        writerError = std::current_exception();
    }
    {
        const std::lock_guard lock(m_lock);
        // Taken out as it is read, so the next recording does not inherit it.
        firstError = std::exchange(m_firstError, std::nullopt);
    }
    // The writer's error goes before the capture's when there are both.
    if (writerError) std::rethrow_exception(writerError);
    if (firstError) throw RecorderError(RecorderError::Case(*firstError));
}

} // namespace sorvel::recorder
