#include "SinkMonitorStandby.h"

#include "HostClock.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseDevice.h"
#include "Platform/Audio/PulseError.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "SinkInputMixer.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace sorvel::recorder {

using platform::PulseContext;
using platform::PulseRecordStream;

namespace {
constexpr std::chrono::milliseconds kCloseGrace{1500};
} // namespace

SinkMonitorStandby& SinkMonitorStandby::shared() {
    // Lives until the process ends: a queue cannot end once the application's loop is gone.
    static auto* standby = new SinkMonitorStandby;
    return *standby;
}

SinkMonitorStandby::SinkMonitorStandby()
    : m_queue(QStringLiteral("company.dumo.sorvel.recorder.monitor-standby")) {
    // Streams left open until the process's static objects go would end after their connection.
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, [this] { shutDown(); });
}

void SinkMonitorStandby::shutDown() {
    {
        const std::lock_guard lock(m_heldLock);
        m_shut = true;
    }
    closeAll();
}

SinkMonitorStandby::~SinkMonitorStandby() = default;

void SinkMonitorStandby::want(const QString& reason, bool likely) {
    {
        const std::lock_guard lock(m_lock);
        const bool held = std::find(m_reasons.begin(), m_reasons.end(), reason) != m_reasons.end();
        if (held == likely) return;
        if (likely)
            m_reasons.push_back(reason);
        else
            std::erase(m_reasons, reason);
    }
    m_queue.post([this] { refresh(); });
}

void SinkMonitorStandby::lend(bool recording) {
    {
        const std::lock_guard lock(m_lock);
        if (std::exchange(m_lent, recording) == recording) return;
    }
    m_queue.post([this] { refresh(); });
}

int SinkMonitorStandby::openCount() const {
    const std::lock_guard lock(m_heldLock);
    return int(m_monitors.size());
}

bool SinkMonitorStandby::wanted() {
    const std::lock_guard lock(m_lock);
    return !m_reasons.empty() && !m_lent;
}

void SinkMonitorStandby::refresh() {
    if (!wanted()) {
        // A page that goes as «Записать» brings the live page, or a start that takes them, must
        // not close them under the recording that is about to take them.
        QTimer::singleShot(kCloseGrace, m_queue.context(), [this] {
            if (!wanted()) closeAll();
        });
        return;
    }
    std::shared_ptr<PulseContext> pulse;
    std::vector<platform::PulseDevice> sinks;
    try {
        pulse = PulseContext::shared();
        sinks = pulse->devices(platform::PulseDevice::Kind::sink);
    } catch (const platform::PulseError&) {
        // No server now: the recording opens its monitors itself.
        return closeAll();
    }
    {
        const std::lock_guard lock(m_heldLock);
        if (m_pulse == pulse) pulse.reset();
    }
    // A connection made anew: what was open on the old one is gone with it.
    if (pulse) {
        closeAll();
        const std::lock_guard lock(m_heldLock);
        m_pulse = pulse;
    }
    std::shared_ptr<PulseContext> current;
    {
        const std::lock_guard lock(m_heldLock);
        current = m_pulse;
    }
    for (const platform::PulseDevice& sink : sinks)
        if (!sink.monitorSource.isEmpty()) open(*current, sink.monitorSource);
}

void SinkMonitorStandby::open(PulseContext& pulse, const QString& monitorSource) {
    {
        const std::lock_guard lock(m_heldLock);
        if (m_monitors.contains(monitorSource)) return;
    }
    try {
        auto stream = std::make_unique<PulseRecordStream>(pulse, SinkInputMixer::monitorOptions());
        stream->setDataHandler([this, monitorSource](const float* samples, int64_t frames,
                                                     std::optional<double> latency) {
            // Stamped as the mixer stamps what it reads.
            const double at = HostClock::now() - latency.value_or(double(frames) / SinkInputMixer::sampleRate);
            add(monitorSource, at, samples, frames);
        });
        stream->setChangeHandler([this, monitorSource](PulseRecordStream::Change change) {
            if (change != PulseRecordStream::Change::failed) return;
            // Dropped; the recording opens this one itself.
            const std::lock_guard lock(m_heldLock);
            if (auto found = m_monitors.find(monitorSource); found != m_monitors.end())
                found->second.pieces.clear();
        });
        stream->connect(monitorSource);
        PulseContext::Lock pulseLock(pulse);
        const std::lock_guard lock(m_heldLock);
        if (!m_shut) m_monitors.emplace(monitorSource, Held{std::move(stream), {}});
    } catch (const platform::PulseError&) {
    }
}

void SinkMonitorStandby::add(const QString& monitorSource, double at, const float* samples, int64_t frames) {
    const std::lock_guard lock(m_heldLock);
    const auto found = m_monitors.find(monitorSource);
    if (found == m_monitors.end()) return;
    std::deque<Piece>& pieces = found->second.pieces;
    pieces.push_back({at, std::vector<float>(samples, samples + frames * 2)});
    while (pieces.size() > 1 && pieces.back().at - pieces.front().at > keep)
        pieces.pop_front();
}

std::optional<SinkMonitorStandby::Held> SinkMonitorStandby::take(const PulseContext& pulse,
                                                                const QString& monitorSource) {
    const std::lock_guard lock(m_heldLock);
    if (m_pulse.get() != &pulse) return std::nullopt;
    const auto found = m_monitors.find(monitorSource);
    if (found == m_monitors.end() || found->second.pieces.empty()) return std::nullopt;
    Held held = std::move(found->second);
    m_monitors.erase(found);
    return held;
}

void SinkMonitorStandby::closeAll() {
    std::map<QString, Held> monitors;
    std::shared_ptr<PulseContext> pulse;
    {
        const std::lock_guard lock(m_heldLock);
        pulse = m_pulse;
    }
    if (!pulse) return;
    {
        PulseContext::Lock pulseLock(*pulse);
        const std::lock_guard lock(m_heldLock);
        monitors = std::exchange(m_monitors, {});
    }
    // Destroyed outside the lock of the pieces: a stream's end takes the connection's lock.
    monitors.clear();
}

} // namespace sorvel::recorder
