/*
 * Turns raw stamps that jitter late into evenly running ones: each implies a host time for frame
 * 0, and the window's smallest carries the count on.
 */
#include "StreamClock.h"

namespace sorvel::recorder {

StreamClock::StreamClock(double sampleRate, double window)
    : m_rate(sampleRate > 0 ? sampleRate : 1)
    , m_window(int64_t(window * m_rate)) {}

double StreamClock::stamp(double raw, int64_t frames) {
    const double elapsed = double(m_frames) / m_rate;
    const double anchor = raw - elapsed;
    // A monotonic queue: its front is the smallest anchor within the window.
    while (!m_candidates.empty() && m_candidates.back().anchor >= anchor)
        m_candidates.pop_back();
    m_candidates.push_back({m_frames, anchor});
    while (m_candidates.front().frame < m_frames - m_window)
        m_candidates.pop_front();
    // At rate 48000, 4800-frame buffers with raw stamps 10.00 and 10.15 give anchors 10.00 and
    // 10.05, so the second is stamped 10.10.
    const double steady = m_candidates.front().anchor + elapsed;
    m_frames += frames;
    return steady;
}

void StreamClock::reset() {
    m_frames = 0;
    m_candidates.clear();
}

} // namespace sorvel::recorder
