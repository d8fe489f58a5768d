#include "SmoothScrollTicker.h"

#include <cmath>

namespace sorvel::proto {

SmoothScrollTicker::SmoothScrollTicker(QObject* parent)
    : SmoothScrollTicker([] { return std::chrono::steady_clock::now(); },
                         // Clicks go to the sound thread, in order, after the taps asked before.
                         [](Sound sound) { sound.tap(); }, parent) {}

SmoothScrollTicker::SmoothScrollTicker(Now now, Click click, QObject* parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_click(std::move(click)) {}

void SmoothScrollTicker::setStep(double step) {
    if (step == m_step) return;
    m_step = step;
    Q_EMIT stepChanged();
}

void SmoothScrollTicker::setMinimumInterval(double seconds) {
    if (seconds == m_minimumInterval) return;
    m_minimumInterval = seconds;
    Q_EMIT minimumIntervalChanged();
}

void SmoothScrollTicker::offsetChanged(double from, double to) {
    // Most offsets end here, before any clock is read.
    const double anchor = m_lastTickOffset.value_or(from);
    if (std::abs(to - anchor) < m_step) return;
    const auto now = m_now();
    if (m_lastTickAt && std::chrono::duration<double>(now - *m_lastTickAt).count() < m_minimumInterval) {
        // Too soon after the last click: swallowed, and measured afresh from here.
        m_lastTickOffset = to;
        return;
    }
    m_lastTickOffset = to;
    m_lastTickAt = now;
    m_click(anchor < to ? Sound::scrollDown : Sound::scrollUp);
}

} // namespace sorvel::proto
