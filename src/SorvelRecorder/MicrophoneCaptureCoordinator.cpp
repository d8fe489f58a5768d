/*
 * Runs the microphone track: it joins the sound server, an engine and a tap conversion to the
 * writer, and brings the engine back when buffers stop or the sound configuration changes. Audio
 * goes from the tap through the conversion into m_writer without taking m_lock, while start,
 * pause, resume, stop, the one-second tick and configuration changes take it and so run one at a
 * time. A revival restarts the engine, then tries a new one if that fails. The file keeps the
 * format chosen at start, so whatever a later engine delivers is converted to it. m_watchToken
 * silences handlers set before the latest watch or stop.
 */
#include "MicrophoneCaptureCoordinator.h"

#include "CaptureErrorText.h"
#include "CaptureFailureReporter.h"
#include "CaptureJournal.h"
#include "HostClock.h"
#include "MicrophoneEngine.h"
#include "MicrophoneTapConversion.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseError.h"
#include "RecorderError.h"

#include <QThread>
#include <QTimer>
#include <cmath>

namespace sorvel::recorder {
namespace {

using platform::PulseContext;
using platform::PulseDevice;

// Seconds without a written buffer before the engine is revived. With a look every second, that
// normally happens three to four seconds after the last buffer.
constexpr double kSilenceLimit = 3.0;
// The watchdog looks once a second; a look this far behind the last one means the process itself
// stood still (stopped, starved of the processor) rather than the microphone.
constexpr double kLateTick = 2.0;
// Upper bound on the wait in stop, so a source that has gone quiet cannot hold it up for longer.
constexpr auto kDrainTimeout = std::chrono::milliseconds(500);

} // namespace

MicrophoneCaptureCoordinator::MicrophoneCaptureCoordinator(CaptureFailureReporter* failures,
                                                           CaptureJournal* journal,
                                                           const async::SerialQueue* host)
    : m_failures(failures)
    , m_journal(journal)
    , m_writer(failures, journal)
    , m_queue(host ? async::SerialQueue(queueLabel, *host) : async::SerialQueue(queueLabel)) {
    // A QTimer belongs to the thread that creates it and must be started there, so both happen in
    // a task on the queue. The context is its parent and deletes it.
    m_queue.post([this] {
        auto* timer = new QTimer(m_queue.context());
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, [this] { tick(); });
        timer->start();
    });
}

MicrophoneCaptureCoordinator::~MicrophoneCaptureCoordinator() {
    {
        const std::lock_guard lock(m_lock);
        // A tick or configuration change waiting for the lock finds this false and returns without
        // reviving the engine.
        m_watchdog = false;
        if (m_engine) m_engine->stop();
        m_engine.reset();
    }
}

void MicrophoneCaptureCoordinator::journal(bool failure, const QString& text) const {
    if (m_journal)
        m_journal->deliver(CaptureEvent::Side::microphone,
                           failure ? CaptureEvent::Level::failure : CaptureEvent::Level::info, text);
}

QString MicrophoneCaptureCoordinator::describe(const TrackStats& stats) {
    QString text = QStringLiteral("буферов ") + QString::number(stats.buffers) + QStringLiteral(" · звука ") +
                   QString::number(std::llround(stats.length())) + QStringLiteral(" с");
    if (stats.dropped >= 1) text += QStringLiteral(" · отброшено на паузе ") + QString::number(stats.dropped);
    return text;
}

void MicrophoneCaptureCoordinator::ensurePulse() {
    if (m_pulse && m_pulse->isReady()) return;
    // The engine was built on *m_pulse, so it goes before the connection does. If shared() throws,
    // both stay empty, and newEngine then creates nothing.
    m_engine.reset();
    m_pulse.reset();
    m_pulse = PulseContext::shared();
}

std::optional<AudioDeviceInfo>
MicrophoneCaptureCoordinator::defaultInput(std::optional<PulseDevice>* device) const {
    if (!m_pulse) return std::nullopt;
    try {
        std::optional<PulseDevice> source = m_pulse->defaultMicrophone();
        // The raw source goes out beside the description, because callers need it to build an
        // engine or compare names. A returned description means that this source is set too.
        if (device) *device = source;
        if (source) return AudioDeviceInfo::from(*source, true);
    } catch (const platform::PulseError&) {
        // An unreadable server reads as no device.
    }
    return std::nullopt;
}

QString MicrophoneCaptureCoordinator::inputText() const {
    return m_engine ? m_engine->inputFormat().text() : AudioFormat{}.text();
}

// A new engine on the current default source.
void MicrophoneCaptureCoordinator::newEngine() {
    std::optional<PulseDevice> source;
    if (m_pulse) defaultInput(&source);
    // The old engine stops before its successor is built. The new one has neither tap nor
    // configuration handler yet: restart or install adds the first, watchConfiguration the second.
    if (m_engine) m_engine->stop();
    m_engine.reset();
    if (m_pulse) m_engine = std::make_unique<MicrophoneEngine>(*m_pulse, source);
    // Counts even when there is no connection and m_engine stays null, so the journal's engine
    // numbers count attempts.
    m_engineGeneration += 1;
}

void MicrophoneCaptureCoordinator::start(const QString& outputURL, std::optional<double> origin) {
    const std::lock_guard lock(m_lock);
    try {
        ensurePulse();
    } catch (const platform::PulseError&) {
        // A missing server does not end the start here; it leaves no engine, and the channel check
        // below decides.
        m_pulse.reset();
    }
    newEngine();
    const AudioFormat input = m_engine ? m_engine->inputFormat() : AudioFormat{};
    const std::optional<AudioDeviceInfo> device = defaultInput();
    journal(false, QStringLiteral("старт · устройство ввода ") +
                       (device ? device->line() : QStringLiteral("не найдено")) +
                       QStringLiteral(" · движок №") + QString::number(m_engineGeneration) +
                       QStringLiteral(" новый, формат входа ") + input.text());
    // Checked before the writer starts, so a refused start does not open a track file.
    if (input.channels == 0) {
        journal(true, QStringLiteral(
                          "вход без каналов даже у нового движка - старт отклонён; устройства ввода нет?"));
        throw RecorderError(RecorderError::Case::captureFailed);
    }
    const AudioFormat file = AudioFormat::standard(input.sampleRate, 1);
    m_writer.start(outputURL, file, origin);
    m_fileFormat = file;
    m_reviveAttempts = 0;
    // The tap is in place before the engine runs, so the first buffers already have somewhere to
    // go.
    install(file, true);
    try {
        m_engine->start();
    } catch (const std::exception& error) {
        journal(true, QStringLiteral("движок не запустился: ") + CaptureErrorText::describe(error));
        m_engine->removeTap();
        // Closes the file just opened. A writer error is swallowed because the caller gets
        // captureFailed for the engine either way.
        try {
            m_writer.finish();
        } catch (const RecorderError&) {
        }
        throw RecorderError(RecorderError::Case::captureFailed);
    }
    journal(false, QStringLiteral("движок запущен"));
    watchConfiguration();
    // Set only once the engine runs, so the tick does not try to revive a start that failed.
    m_watchdog = true;
    // The first look measures from here, so a process that stands still before it is known too.
    m_lastTick = HostClock::now();
}

void MicrophoneCaptureCoordinator::install(AudioFormat format, bool loud) {
    m_engine->removeTap();
    const AudioFormat input = m_engine->inputFormat();
    const std::optional<AudioDeviceInfo> device = defaultInput();
    // A built-in input with four channels gets a gain of 10; the same device with two channels, or
    // any other transport, gets 1.
    const float gain =
        device && device->transport == QStringLiteral("встроенное") && input.channels > 2 ? 10.0f : 1.0f;
    const MicrophoneDownmix::Plan plan{input.channels, gain};
    if (loud && !plan.isPassThrough()) journal(false, plan.line());
    // Quiet attempts pass no journal, so repeated revivals do not repeat the conversion's
    // messages.
    auto conversion =
        std::make_shared<MicrophoneTapConversion>(input, format, plan, loud ? m_journal : nullptr);
    m_conversion = conversion;
    // The tap shares ownership of its own conversion, so replacing m_conversion in a later install
    // does not pull it from under a running callback. A buffer for which convert returns null is
    // skipped.
    m_engine->installTap(
        [this, conversion](const std::shared_ptr<PcmBuffer>& buffer, std::optional<double> at) {
            if (const std::shared_ptr<PcmBuffer> converted = conversion->convert(buffer))
                m_writer.write(*converted, at);
        });
}

void MicrophoneCaptureCoordinator::watchConfiguration() {
    // Each call outdates the handlers before it: once the counter goes from 4 to 5, a callback
    // holding 4 does nothing. The weak pointer covers a counter that has been destroyed.
    const int token = ++*m_watchToken;
    std::weak_ptr<std::atomic<int>> watch = m_watchToken;
    m_engine->setConfigurationHandler([this, watch, token] {
        // On the loop thread: the revival itself waits on the server, so it runs on the queue.
        const auto current = watch.lock();
        if (!current || *current != token) return;
        m_queue.post([this, watch, token] {
            // Checked again because the engine may have been replaced or the track stopped while
            // the task waited in the queue.
            const auto still = watch.lock();
            if (still && *still == token) onConfigurationChange();
        });
    });
}

void MicrophoneCaptureCoordinator::onConfigurationChange() {
    const std::lock_guard lock(m_lock);
    // stop may have held the lock while this task waited for it.
    if (!m_watchdog) return;
    // Nothing is lost by waiting, as resume checks the input and restarts the engine itself.
    if (m_writer.isPaused()) {
        journal(false,
                QStringLiteral("конфигурация звука сменилась на паузе - движок поднимется на продолжении"));
        return;
    }
    revive(QStringLiteral("конфигурация звука сменилась"));
}

void MicrophoneCaptureCoordinator::tick() {
    const std::lock_guard lock(m_lock);
    const double now = HostClock::now();
    // Updated even while the watchdog is off, so the next look measures from this one.
    const std::optional<double> previous = std::exchange(m_lastTick, now);
    if (!m_watchdog) return;
    // Looks at 10.0 and 15.4 are 5.4 s apart, so the process is taken to have stood still and the
    // journal says 5.
    if (previous && now - *previous > kLateTick) {
        // The stream kept what was said meanwhile and hands it over now that the process runs
        // again: a new engine would throw that away. Silence counts from here.
        m_writer.touch();
        journal(false, QStringLiteral("процесс стоял ") + QString::number(int64_t(std::trunc(now - *previous))) +
                           QStringLiteral(" с - движок не трогаю, звук этого времени ещё придёт"));
        return;
    }
    const std::optional<double> silence = m_writer.silence();
    // A paused writer drops buffers without moving its last write, so its silence says nothing
    // about the stream. A successful restart resets the count; after a failed one it keeps growing
    // and the next tick tries again.
    if (!m_writer.isPaused() && silence && *silence > kSilenceLimit) {
        revive(QStringLiteral("буферы не приходят ") + QString::number(int64_t(std::trunc(*silence))) +
               QStringLiteral(" с"));
        return;
    }
    // An engine that started is not proof enough: the attempts are cleared only when the writer
    // has counted a buffer since the last revival.
    if (m_reviveAttempts > 0 && m_writer.buffers() > m_buffersAtRevive) {
        journal(false, QStringLiteral("буферы снова идут после подъёма (попыток ") +
                           QString::number(m_reviveAttempts) + QStringLiteral(")"));
        m_reviveAttempts = 0;
    }
}

void MicrophoneCaptureCoordinator::revive(const QString& reason) {
    if (!m_fileFormat) return;
    m_reviveAttempts += 1;
    m_buffersAtRevive = m_writer.buffers();
    // Attempts 1, 10, 20 and so on are journalled, which keeps a long outage from flooding the
    // journal.
    const bool loud = m_reviveAttempts == 1 || m_reviveAttempts % 10 == 0;
    auto say = [&](bool failure, const QString& text) {
        if (loud) journal(failure, text);
    };
    try {
        // A failed connection is not handled here: without an engine restart returns an error, and
        // a later tick tries again.
        ensurePulse();
    } catch (const platform::PulseError&) {
    }
    const std::optional<AudioDeviceInfo> device = defaultInput();
    say(false, reason + QStringLiteral(" - поднимаю движок заново (попытка ") +
                   QString::number(m_reviveAttempts) + QStringLiteral(", устройство ввода ") +
                   (device ? device->line() : QStringLiteral("не найдено")) + QStringLiteral(")"));
    if (!m_engine) newEngine();
    replaceEngineIfInputIsStale(loud);
    std::exception_ptr error = restart(*m_fileFormat, loud);
    if (!error) {
        say(false, QStringLiteral("движок поднят, формат входа ") + inputText());
        return;
    }
    say(false, QStringLiteral("движок не поднялся (") + CaptureErrorText::describe(error) +
                   QStringLiteral(", формат входа ") + inputText() + QStringLiteral(") - создаю новый"));
    newEngine();
    if (m_engine) watchConfiguration();
    error = restart(*m_fileFormat, loud);
    if (!error) {
        say(false, QStringLiteral("новый движок №") + QString::number(m_engineGeneration) +
                       QStringLiteral(" поднят, формат входа ") + inputText());
        return;
    }
    say(true, QStringLiteral("новый движок №") + QString::number(m_engineGeneration) +
                  QStringLiteral(" тоже не поднялся: ") + CaptureErrorText::describe(error) +
                  QStringLiteral(", формат входа ") + inputText());
    // Not tied to loud: quiet attempts that fail are reported too.
    if (m_failures) m_failures->report(RecorderError::Case::captureFailed);
}

void MicrophoneCaptureCoordinator::replaceEngineIfInputIsStale(bool loud) {
    std::optional<PulseDevice> source;
    const std::optional<AudioDeviceInfo> device = defaultInput(&source);
    // With no readable device there is nothing to compare against, so the present engine stays.
    if (!device || !device->inputChannels || !m_engine) return;
    const int channels = *device->inputChannels;
    // Catches a move to another source with the same channel count, such as from one stereo
    // microphone to another, which the channel comparison alone would miss.
    const bool otherSource = !m_engine->source() || m_engine->source()->name != source->name;
    if (channels < 1 || (channels == int(m_engine->inputFormat().channels) && !otherSource)) return;
    if (channels != int(m_engine->inputFormat().channels) && loud)
        journal(false, QStringLiteral("у устройства ввода ") + QString::number(channels) +
                           QStringLiteral(" кан., у входа движка ") +
                           QString::number(m_engine->inputFormat().channels) +
                           QStringLiteral(" - формат у стоящего движка не обновится, создаю новый"));
    m_engine->removeTap();
    newEngine();
    // The handler was set on the engine just dropped, so the new one needs its own. A device was
    // found, hence m_pulse is set and newEngine has made an engine.
    watchConfiguration();
}

// Hands a failed start back as a value, so revive and resume can go on to a second engine and
// describe the error in the journal.
std::exception_ptr MicrophoneCaptureCoordinator::restart(AudioFormat format, bool loud) {
    if (!m_engine) return std::make_exception_ptr(RecorderError(RecorderError::Case::captureFailed));
    m_engine->stop();
    if (m_engine->inputFormat().channels == 0)
        return std::make_exception_ptr(RecorderError(RecorderError::Case::captureFailed));
    install(format, loud);
    try {
        m_engine->start();
    } catch (...) {
        return std::current_exception();
    }
    // Gives the restarted stream the full silence limit to deliver its first buffer.
    m_writer.touch();
    return nullptr;
}

void MicrophoneCaptureCoordinator::pause() {
    const std::lock_guard lock(m_lock);
    // The stream keeps running and the writer drops what comes: a source that stops reading
    // while nobody listens (a pipe) would otherwise hand over a backlog after the pause.
    m_writer.setPaused(true);
    journal(false, QStringLiteral("пауза · ") + describe(m_writer.snapshot()));
}

void MicrophoneCaptureCoordinator::resume(double referenceGap) {
    const std::lock_guard lock(m_lock);
    if (!m_fileFormat) throw RecorderError(RecorderError::Case::captureFailed);
    // Comes before the restart because the stream kept running through the pause: its next buffer
    // may reach the writer at once and must find the gap pending.
    m_writer.resume(referenceGap);
    try {
        ensurePulse();
    } catch (const platform::PulseError&) {
    }
    if (!m_engine) newEngine();
    replaceEngineIfInputIsStale(true);
    std::exception_ptr error = restart(*m_fileFormat, true);
    if (error) {
        journal(false, QStringLiteral("продолжение: движок не поднялся (") +
                           CaptureErrorText::describe(error) + QStringLiteral(") - создаю новый"));
        newEngine();
        if (m_engine) watchConfiguration();
        error = restart(*m_fileFormat, true);
        if (error) {
            journal(true, QStringLiteral("продолжение: новый движок №") +
                              QString::number(m_engineGeneration) + QStringLiteral(" тоже не поднялся: ") +
                              CaptureErrorText::describe(error) + QStringLiteral(", формат входа ") +
                              inputText());
            // Back to paused, so the tick does not start reviving an engine after the caller was
            // told that resuming failed.
            m_writer.setPaused(true);
            throw RecorderError(RecorderError::Case::captureFailed);
        }
    }
    journal(false, QStringLiteral("продолжение · движок №") + QString::number(m_engineGeneration) +
                       QStringLiteral(", формат входа ") + inputText() + QStringLiteral(" · ") +
                       describe(m_writer.snapshot()));
}

// The engine keeps running after this, and the writer trims or ignores what lies past the instant;
// closing the file is left to stop.
void MicrophoneCaptureCoordinator::endAt(double hostTime) {
    const std::lock_guard lock(m_lock);
    // Buffers that no longer reach the file are no stall to revive the stream for.
    m_watchdog = false;
    m_writer.endAt(hostTime);
}

void MicrophoneCaptureCoordinator::stop(std::optional<double> until) {
    const std::lock_guard lock(m_lock);
    m_watchdog = false;
    // Outdates configuration tasks already queued, including one caused by shutting the engine
    // down below.
    ++*m_watchToken;
    if (until && m_engine && m_engine->isRunning() && !m_writer.isPaused()) {
        // Audio up to the stop is still on its way from the server: let it arrive, then close.
        m_writer.endAt(*until);
        const double deadline = HostClock::now() + std::chrono::duration<double>(kDrainTimeout).count();
        // m_lock is held throughout, yet buffers still arrive, since the tap takes only the
        // writer's lock. The writer caps lastEnd at until, so the wait ends once it is within 0.1
        // ms of that; with no stamped buffer yet it counts as 0 and the wait goes on to the
        // deadline.
        while (HostClock::now() < deadline && m_writer.lastEnd().value_or(0) < *until - 1e-4)
            QThread::msleep(5);
    }
    if (m_engine) {
        m_engine->removeTap();
        m_engine->stop();
    }
    journal(false, QStringLiteral("остановлен · ") + m_writer.snapshot().line());
    // Last, because it throws the writer's first failure: by now the engine is stopped and the
    // summary journalled.
    m_writer.finish();
}

} // namespace sorvel::recorder
