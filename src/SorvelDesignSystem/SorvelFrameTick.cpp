/*
 * Drives all active ticks from one shared QTimer. Turning a tick on resets its clock and adds it
 * to the timer's list; each timeout then updates its elapsed time and emits a signal. Turning it
 * off either removes it at once or lets it run to the end of its period, after which it removes
 * itself.
 */
#include "SorvelFrameTick.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace sorvel::design {

// The one timer of every active tick; it runs only while one is active.
class SharedFrameTimer {
public:
    static SharedFrameTimer& instance() {
        static SharedFrameTimer shared;
        return shared;
    }

    void add(SorvelFrameTick* tick) {
        if (m_ticks.contains(tick)) return;
        m_ticks.append(tick);
        // Made on first use as a child of the application, which deletes it; the QPointer then
        // reads null, so remove can still be called afterwards.
        if (!m_timer) {
            m_timer = new QTimer(QCoreApplication::instance());
            m_timer->setTimerType(Qt::PreciseTimer);
            m_timer->setInterval(SorvelFrameTick::intervalMs);
            QObject::connect(m_timer, &QTimer::timeout, [this] { fire(); });
        }
        if (!m_timer->isActive()) m_timer->start();
    }

    void remove(SorvelFrameTick* tick) {
        m_ticks.removeAll(tick);
        if (m_ticks.isEmpty() && m_timer) m_timer->stop();
    }

    [[nodiscard]] int count() const { return int(m_ticks.size()); }

private:
    // Every tick in one pass of the event loop, so their changes meet in one frame.
    void fire() {
        // Handlers may stop, start or delete ticks during the pass, which changes m_ticks, so the
        // loop walks a copy. Deleted ticks read as null, stopped ones are skipped, and newly added
        // ones wait for the next timeout.
        QList<QPointer<SorvelFrameTick>> due;
        for (SorvelFrameTick* tick : m_ticks)
            due.append(tick);
        for (const QPointer<SorvelFrameTick>& tick : due)
            if (tick && tick->m_active) tick->tick();
    }

    QList<SorvelFrameTick*> m_ticks;
    QPointer<QTimer> m_timer;
};

SorvelFrameTick::SorvelFrameTick(QObject* parent)
    : QObject(parent) {}

SorvelFrameTick::~SorvelFrameTick() {
    // The shared list holds plain pointers, so a tick must leave it before it is gone.
    SharedFrameTimer::instance().remove(this);
}

double SorvelFrameTick::endOfPeriod(double elapsed, double period) {
    if (period <= 0) return elapsed;
    // Rounds up to a whole number of periods: 2.5 with period 1 gives 3. The small subtraction
    // keeps an elapsed time that is a hair over a boundary, such as 2.0000000001, at 2 instead of
    // adding a period.
    return std::ceil(elapsed / period - 1e-9) * period;
}

int SorvelFrameTick::activeTicks() {
    return SharedFrameTimer::instance().count();
}

void SorvelFrameTick::setRunning(bool running) {
    if (running == m_running) return;
    m_running = running;
    Q_EMIT runningChanged();
    if (running) {
        m_endsAt = -1;
        // Does nothing if the tick is still finishing its period, so a restart then carries on
        // with the same clock and elapsed time.
        setActive(true);
        return;
    }
    if (!m_active) return;
    // Uses the elapsed time of the latest tick and is fixed here, so a later change of period does
    // not move the end.
    m_endsAt = endOfPeriod(m_elapsed, m_period);
    if (m_period <= 0 || m_endsAt <= m_elapsed) setActive(false);
}

void SorvelFrameTick::setPeriod(double period) {
    if (period == m_period) return;
    m_period = period;
    Q_EMIT periodChanged();
}

void SorvelFrameTick::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    if (active) {
        m_elapsed = 0;
        m_clock.start();
        SharedFrameTimer::instance().add(this);
    } else {
        SharedFrameTimer::instance().remove(this);
    }
    Q_EMIT activeChanged();
}

void SorvelFrameTick::tick() {
    m_elapsed = double(m_clock.nsecsElapsed()) / 1e9;
    const bool ends = !m_running && m_elapsed >= m_endsAt;
    // Timeouts land past the end, for example at 3.02 for an end of 3, so the value is clamped for
    // the last signal, which goes out before the tick turns inactive.
    if (ends) m_elapsed = m_endsAt;
    Q_EMIT ticked();
    if (ends) setActive(false);
}

} // namespace sorvel::design
