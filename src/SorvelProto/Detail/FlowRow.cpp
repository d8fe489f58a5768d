/*
 * Turns item sizes into wrapped rows by reading them off the computed placement: a change of y
 * between neighbouring items starts a new row.
 */
#include "FlowRow.h"

namespace sorvel::proto {

QList<FlowRow::Row> FlowRow::rows(const QList<QSizeF>& sizes, qreal width, qreal spacing) {
    const Placement placement = place(sizes, width, spacing);
    QList<Row> out;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        if (i == 0 || placement.origins.at(i).y() != placement.origins.at(i - 1).y()) out.append(Row{});
        out.last().items.append(int(i));
        out.last().height = std::max(out.last().height, sizes.at(i).height());
    }
    return out;
}

qreal FlowRow::height(const QList<Row>& rows, qreal spacing) {
    qreal sum = 0;
    for (const Row& row : rows) sum += row.height + spacing;
    // The loop adds one gap too many: heights 20 and 30 with spacing 8 sum to 66, giving 58.
    return std::max<qreal>(0, sum - spacing);
}

FlowRow::FlowRow(QQuickItem* parent)
    : FlowLayout(parent) {
    relayout();
}

} // namespace sorvel::proto
