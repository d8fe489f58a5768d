/*
 * Queues clock times for a reader that suspends while the queue is empty, with one event waking it
 * for both a new tick and the end.
 */
#include "SorvelProto/Transcription/TranscriptionClockTicks.h"

namespace sorvel::proto {

QCoro::Task<std::optional<double>> TranscriptionClockTicks::next() {
    // Rechecked after each wake, as the event says only that something changed.
    while (m_ticks.empty() && !m_finished) {
        m_changed.reset();
        co_await m_changed;
    }
    // The end takes precedence over buffered ticks.
    if (m_finished) co_return std::nullopt;
    const double time = m_ticks.front();
    m_ticks.pop_front();
    co_return time;
}

void TranscriptionClockTicks::push(double time) {
    if (m_finished) return;
    m_ticks.push_back(time);
    m_changed.set();
}

void TranscriptionClockTicks::finish() {
    m_finished = true;
    m_ticks.clear();
    if (m_timer) m_timer->stop();
    // Wakes a suspended reader, which would otherwise wait forever.
    m_changed.set();
}

std::shared_ptr<TranscriptionClockTicks> TranscriptionClockTicks::everySecond(std::function<double()> now) {
    auto ticks = std::make_shared<TranscriptionClockTicks>();
    ticks->m_timer = std::make_unique<QTimer>();
    ticks->m_timer->setTimerType(Qt::PreciseTimer);
    ticks->m_timer->setInterval(1000);
    // The stream owns the timer, so a shared pointer in its handler would keep both alive.
    TranscriptionClockTicks* raw = ticks.get();
    QObject::connect(ticks->m_timer.get(), &QTimer::timeout,
                     [raw, now = std::move(now)] { raw->push(now()); });
    ticks->m_timer->start();
    return ticks;
}

} // namespace sorvel::proto
