#include "ScrollTracker.h"

namespace sorvel::proto {

ScrollState ScrollState::of(double contentHeight, double viewHeight, double offset) {
    const double overflow = contentHeight - viewHeight;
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
    m_state = next;
    Q_EMIT stateChanged();
}

} // namespace sorvel::proto
