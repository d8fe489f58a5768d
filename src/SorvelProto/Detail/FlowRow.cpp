#include "FlowRow.h"

namespace sorvel::proto {

QList<FlowRow::Row> FlowRow::rows(const QList<QSizeF>& sizes, qreal width, qreal spacing) {
    QList<Row> out;
    Row current;
    qreal x = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        const QSizeF size = sizes.at(i);
        if (x + size.width() > width && !current.items.isEmpty()) {
            out.append(current);
            current = {};
            x = 0;
        }
        current.items.append(i);
        current.height = std::max(current.height, size.height());
        x += size.width() + spacing;
    }
    if (!current.items.isEmpty()) out.append(current);
    return out;
}

qreal FlowRow::height(const QList<Row>& rows, qreal spacing) {
    qreal sum = 0;
    for (const Row& row : rows) sum += row.height + spacing;
    return std::max<qreal>(0, sum - spacing);
}

FlowRow::FlowRow(QQuickItem* parent)
    : QQuickItem(parent) {
    setImplicitWidth(defaultWidth);
}

FlowRow::~FlowRow() {
    // The children outlive this part of the item: none of their changes may reach it now.
    for (QQuickItem* child : childItems()) disconnect(child, nullptr, this, nullptr);
}

void FlowRow::setSpacing(qreal spacing) {
    if (qFuzzyCompare(m_spacing, spacing)) return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    relayout();
}

void FlowRow::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange && data.item) {
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &FlowRow::relayout);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &FlowRow::relayout);
        connect(data.item, &QQuickItem::visibleChanged, this, &FlowRow::relayout);
    }
    if (change == ItemChildRemovedChange && data.item) disconnect(data.item, nullptr, this, nullptr);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) relayout();
    QQuickItem::itemChange(change, data);
}

void FlowRow::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickItem::geometryChange(now, before);
    if (now.width() != before.width()) relayout();
}

QList<QQuickItem*> FlowRow::placed(QList<QSizeF>& sizes) const {
    QList<QQuickItem*> items;
    for (QQuickItem* child : childItems()) {
        // A repeater and other helpers have no size of their own and take no place.
        if (!child->isVisible() || (child->implicitWidth() <= 0 && child->implicitHeight() <= 0)) continue;
        items.append(child);
        sizes.append({child->implicitWidth(), child->implicitHeight()});
    }
    return items;
}

void FlowRow::relayout() {
    // The height is known at once, so a layout around the row sizes it in the same pass; the
    // children are placed at the next polish.
    QList<QSizeF> sizes;
    placed(sizes);
    setImplicitHeight(height(rows(sizes, width() > 0 ? width() : defaultWidth, m_spacing), m_spacing));
    polish();
}

void FlowRow::updatePolish() {
    QList<QSizeF> sizes;
    const QList<QQuickItem*> items = placed(sizes);
    const qreal width = this->width() > 0 ? this->width() : defaultWidth;
    const QList<Row> laid = rows(sizes, width, m_spacing);
    qreal y = 0;
    for (const Row& row : laid) {
        qreal x = 0;
        for (const int i : row.items) {
            QQuickItem* child = items.at(i);
            child->setPosition({x, y});
            child->setSize(sizes.at(i));
            x += sizes.at(i).width() + m_spacing;
        }
        y += row.height + m_spacing;
    }
}

} // namespace sorvel::proto
