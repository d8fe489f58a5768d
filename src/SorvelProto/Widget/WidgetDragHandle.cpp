/*
 * Turns mouse input into either a drag of the floating widget or a click that toggles it. A press
 * stores its start point and the controller's anchor, each move measures from that start, and
 * release ends the drag or toggles. A lost grab clears the press without toggling.
 */
#include "Widget/WidgetDragHandle.h"

#include "Widget/WidgetController.h"
#include "Panels/WidgetScreens.h"

#include <QMouseEvent>
#include <QQuickWindow>
#include <cmath>

namespace sorvel::proto {

WidgetDragHandle::WidgetDragHandle(QQuickItem* parent)
    : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
}

void WidgetDragHandle::press(WidgetController& controller, QPointF pointer) {
    m_start = pointer;
    m_dragged = false;
    Q_EMIT pressedChanged();
    controller.setDragAnchor(controller.floatingAnchor());
}

void WidgetDragHandle::move(WidgetController& controller, QPointF pointer) {
    if (!m_start) return;
    const QPointF moved = pointer - *m_start;
    // Strictly more than 5: a move of (3, 4) gives 5 and stays a click, (4, 4) gives about 5.66
    // and drags. Once set, the flag survives a return to the start.
    if (std::hypot(moved.x(), moved.y()) > 5) m_dragged = true;
    if (!m_dragged || !controller.dragAnchor()) return;
    // The offset is added to the anchor saved at the press, not the current one, so successive
    // moves don't accumulate.
    controller.setFloatingAnchor(*controller.dragAnchor() + moved);
    controller.fitFloatingContent(controller.layout().mode() == WidgetMode::collapsed);
}

void WidgetDragHandle::release(WidgetController& controller) {
    if (m_dragged)
        controller.endFloatingDrag();
    else {
        controller.toggle();
        Q_EMIT clicked();
    }
    m_start.reset();
    m_dragged = false;
    Q_EMIT pressedChanged();
}

void WidgetDragHandle::mousePressEvent(QMouseEvent* event) {
    press(WidgetController::shared(), WidgetScreens::toYUp(event->globalPosition()));
    event->accept();
}

void WidgetDragHandle::mouseMoveEvent(QMouseEvent* event) {
    const bool wasDragging = m_dragged;
    move(WidgetController::shared(), WidgetScreens::toYUp(event->globalPosition()));
    // Where the compositor places windows, it moves this one too once the press drags.
    if (m_dragged && !wasDragging && !WidgetController::shared().placesWindows() && window())
        window()->startSystemMove();
    event->accept();
}

void WidgetDragHandle::mouseReleaseEvent(QMouseEvent* event) {
    // After a lost grab m_start is empty, so this release toggles nothing.
    if (m_start) release(WidgetController::shared());
    event->accept();
}

void WidgetDragHandle::mouseUngrabEvent() {
    if (!m_start) return;
    m_start.reset();
    m_dragged = false;
    Q_EMIT pressedChanged();
}

} // namespace sorvel::proto
