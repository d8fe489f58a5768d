/*
 * Lays out up to two child items, with the arithmetic kept in the pure function place() and its
 * result applied in updatePolish(). Added or removed children, changes of their implicit size or
 * visibility and a new width of the row only schedule a polish, so several changes before a frame
 * cost one layout. The result goes out as the row's implicit height and as the stored placement
 * that sideBySide() reads.
 */
#include "SettingsRowLayout.h"

#include <algorithm>

namespace sorvel::proto {

// With a control 200 wide, the columns need 200 + 208 = 408. A row of 764 gives the texts 764 -
// 200 - 28 = 536 and puts the control at x 564; a row of 400 stacks them, with the texts 400 wide
// and the control 12 below.
SettingsRowLayout::Placement SettingsRowLayout::place(double proposedWidth, double controlIdealWidth,
                                                      double controlHeight,
                                                      const std::function<double(double)>& textHeight) {
    Placement p;
    const double width = proposedWidth > 0 ? proposedWidth : defaultWidth;
    // A control wider than the row is cut to the row, which keeps controlX from going negative.
    p.controlWidth = std::min(controlIdealWidth, width);
    p.controlHeight = controlHeight;
    p.sideBySide = width >= controlIdealWidth + sideRoom;
    p.textWidth = p.sideBySide ? width - p.controlWidth - gap : width;
    p.textHeight = textHeight(p.textWidth);
    p.controlX = width - p.controlWidth;
    p.controlY = p.sideBySide ? 0 : p.textHeight + stackGap;
    p.height = p.sideBySide ? std::max(p.textHeight, p.controlHeight) : p.textHeight + stackGap + p.controlHeight;
    return p;
}

SettingsRowLayout::SettingsRowLayout(QQuickItem* parent)
    : QQuickItem(parent) {
    setImplicitWidth(defaultWidth);
}

void SettingsRowLayout::watch(QQuickItem* child) {
    // The unique connection keeps a child that leaves and comes back from being connected twice.
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
}

void SettingsRowLayout::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemChildAddedChange && value.item) {
        watch(value.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void SettingsRowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The height is a result of the layout, so reacting to it would schedule another pass after
    // each setImplicitHeight().
    if (newGeometry.width() != oldGeometry.width()) polish();
}

void SettingsRowLayout::updatePolish() {
    const QList<QQuickItem*> children = childItems();
    QQuickItem* texts = children.value(0);
    QQuickItem* control = children.value(1);
    // A hidden or missing control counts as zero by zero; its visibleChanged brings the row back
    // here.
    const bool hasControl = control && control->isVisible();
    const double ideal = hasControl ? control->implicitWidth() : 0;
    const double controlHeight = hasControl ? control->implicitHeight() : 0;
    const Placement p = place(width(), ideal, controlHeight, [texts](double w) {
        if (!texts) return 0.0;
        // The width has to be set first, because the implicit height of wrapping text follows from
        // it.
        texts->setWidth(w);
        return texts->implicitHeight();
    });
    if (texts) {
        texts->setPosition({0, 0});
        texts->setHeight(p.textHeight);
    }
    if (control) {
        control->setPosition({p.controlX, p.controlY});
        control->setSize({p.controlWidth, p.controlHeight});
    }
    setImplicitHeight(p.height);
    // The placement is stored before the signal, so handlers that read sideBySide get the new
    // value.
    const bool changed = p != m_placement;
    m_placement = p;
    if (changed) Q_EMIT placed();
}

} // namespace sorvel::proto
