/*
 * Each geometry setter recomputes both scroll flags, and each change of the speaking row or the
 * playing state runs one check that may emit follow.
 */
#include "ScrollTracker.h"

namespace sorvel::proto {

ScrollState ScrollState::of(double contentHeight, double viewHeight, double offset) {
    const double overflow = contentHeight - viewHeight;
    // Content 1000 in a view of 600 overflows by 400, so atBottom holds from offset 376.
    return {overflow > 40, offset >= overflow - 24};
}

void ScrollTracker::setContentHeight(double value) {
    m_contentHeight = value;
    update();
}

void ScrollTracker::setViewHeight(double value) {
    m_viewHeight = value;
    update();
}

void ScrollTracker::setOffset(double value) {
    m_offset = value;
    update();
}

void ScrollTracker::update() {
    const ScrollState next = ScrollState::of(m_contentHeight, m_viewHeight, m_offset);
    if (next == m_state) return;
    // Stored before the signal, so slots read the new flags.
    m_state = next;
    Q_EMIT stateChanged();
}

TranscriptFollow::TranscriptFollow(QObject* parent)
    : QObject(parent)
    , now([] { return std::chrono::steady_clock::now(); }) {}

void TranscriptFollow::setSpeaking(int row) {
    if (row == m_speaking) return;
    m_speaking = row;
    Q_EMIT speakingChanged();
    consider();
}

void TranscriptFollow::setPlaying(bool playing) {
    if (playing == m_playing) return;
    m_playing = playing;
    Q_EMIT playingChanged();
    consider();
}

void TranscriptFollow::userScrolled() {
    m_scrolledAt = now();
}

void TranscriptFollow::consider() {
    if (!m_playing || m_speaking < 0) return;
    // A row change within the quiet time is dropped, not queued: after a scroll at 10 s, one at
    // 13.9 s is skipped, one at 14 s followed.
    if (m_scrolledAt && now() - *m_scrolledAt < quietTime) return;
    Q_EMIT follow(m_speaking);
}

} // namespace sorvel::proto
