#include "SorvelProto/Tasks/FlowLayout.h"

#include <cmath>

namespace sorvel::proto {

FlowLayout::Placement FlowLayout::place(const QList<QSizeF>& sizes, qreal width, qreal spacing) {
    Placement placement;
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    qreal widest = 0;
    for (const QSizeF& size : sizes) {
        // The spacing after the previous chip counts, the spacing after this one does not.
        if (x + size.width() > width && x > 0) {
            y += rowHeight + spacing;
            rowHeight = 0;
            x = 0;
        }
        placement.origins.append({x, y});
        widest = std::max(widest, x + size.width());
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
    }
    placement.size = {std::isinf(width) ? widest : width, y + rowHeight};
    return placement;
}

FlowLayout::FlowLayout(QQuickItem* parent)
    : QQuickItem(parent) {}

FlowLayout::~FlowLayout() {
    // The children outlive this part of the item: none of their changes may reach it now.
    for (QQuickItem* child : childItems()) disconnect(child, nullptr, this, nullptr);
}

void FlowLayout::setSpacing(qreal spacing) {
    if (qFuzzyCompare(m_spacing, spacing)) return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    relayout();
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange && data.item) {
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &FlowLayout::relayout);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &FlowLayout::relayout);
        connect(data.item, &QQuickItem::visibleChanged, this, &FlowLayout::relayout);
    }
    if (change == ItemChildRemovedChange && data.item) disconnect(data.item, nullptr, this, nullptr);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) relayout();
    QQuickItem::itemChange(change, data);
}

void FlowLayout::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickItem::geometryChange(now, before);
    if (now.width() != before.width()) relayout();
}

qreal FlowLayout::layoutWidth() const {
    // A width of its own is the one proposed; an implicit one is what this item reported.
    return widthValid() ? width() : fallbackWidth();
}

QList<QQuickItem*> FlowLayout::placed(QList<QSizeF>& sizes) const {
    QList<QQuickItem*> items;
    for (QQuickItem* child : childItems()) {
        if (!child->isVisible() || (child->implicitWidth() <= 0 && child->implicitHeight() <= 0)) continue;
        items.append(child);
        sizes.append({child->implicitWidth(), child->implicitHeight()});
    }
    return items;
}

void FlowLayout::relayout() {
    // The size is known at once, so a layout around this one sizes it in the same pass; the
    // children are placed at the next polish, measured again.
    QList<QSizeF> sizes;
    placed(sizes);
    const Placement placement = place(sizes, layoutWidth(), m_spacing);
    setImplicitSize(placement.size.width(), placement.size.height());
    polish();
}

void FlowLayout::updatePolish() {
    QList<QSizeF> sizes;
    const QList<QQuickItem*> items = placed(sizes);
    const Placement placement = place(sizes, layoutWidth(), m_spacing);
    for (qsizetype i = 0; i < items.size(); ++i) {
        items.at(i)->setPosition(placement.origins.at(i));
        items.at(i)->setSize(sizes.at(i));
    }
}

} // namespace sorvel::proto
