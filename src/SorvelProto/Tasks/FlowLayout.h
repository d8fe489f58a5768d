#pragma once

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <limits>

namespace sorvel::proto {

// Chips left to right at their implicit sizes, a new row when the next one would cross the right
// edge: strictly (a chip ending exactly on the edge stays) and never before a row's first chip, so
// an oversized chip sits alone and sticks out. Rows are top-aligned, `spacing` apart, as are the
// chips of a row. Without a width of its own nothing wraps, and it is as wide as its one row.
// Invisible children and those of no size (a Repeater) take no place.
class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    static constexpr qreal unbounded = std::numeric_limits<qreal>::infinity();

    struct Placement {
        // Each child's top-left corner, in order.
        QList<QPointF> origins;
        // The width given (the one row's width when unbounded) by the rows' height, no spacing
        // under the last.
        QSizeF size;
        friend bool operator==(const Placement&, const Placement&) = default;
    };
    static Placement place(const QList<QSizeF>& sizes, qreal width, qreal spacing);

    explicit FlowLayout(QQuickItem* parent = nullptr);
    ~FlowLayout() override;

    [[nodiscard]] qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

Q_SIGNALS:
    void spacingChanged();

protected:
    // The width laid out against while the item has none of its own.
    [[nodiscard]] virtual qreal fallbackWidth() const { return unbounded; }
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void updatePolish() override;
    void relayout();

private:
    [[nodiscard]] qreal layoutWidth() const;
    QList<QQuickItem*> placed(QList<QSizeF>& sizes) const;

    qreal m_spacing = 10;
};

} // namespace sorvel::proto
