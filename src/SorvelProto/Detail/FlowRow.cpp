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

void FlowRow::setSpacing(qreal spacing) {
    if (qFuzzyCompare(m_spacing, spacing)) return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    polish();
}

void FlowRow::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange && data.item) {
        connect(data.item, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        connect(data.item, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
    }
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange) polish();
    QQuickItem::itemChange(change, data);
}

void FlowRow::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickItem::geometryChange(now, before);
    if (now.width() != before.width()) polish();
}

void FlowRow::updatePolish() {
    QList<QQuickItem*> items;
    QList<QSizeF> sizes;
    for (QQuickItem* child : childItems()) {
        if (!child->isVisible()) continue;
        items.append(child);
        sizes.append({child->implicitWidth(), child->implicitHeight()});
    }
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
    setImplicitHeight(height(laid, m_spacing));
}

} // namespace sorvel::proto
