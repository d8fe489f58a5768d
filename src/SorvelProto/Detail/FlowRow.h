#pragma once

#include <QList>
#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// A wrapping row: children left to right at their implicit sizes, a new row before a child that
// would overflow (never before a row's first), rows `spacing` apart, tops on the row's line.
class FlowRow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    struct Row {
        QList<int> items;
        qreal height = 0;
        friend bool operator==(const Row&, const Row&) = default;
    };
    // The width laid out against when none is given.
    static constexpr qreal defaultWidth = 600;

    static QList<Row> rows(const QList<QSizeF>& sizes, qreal width, qreal spacing);
    // The rows' heights with the spacing between them; 0 without rows.
    static qreal height(const QList<Row>& rows, qreal spacing);

    explicit FlowRow(QQuickItem* parent = nullptr);
    ~FlowRow() override;

    [[nodiscard]] qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

Q_SIGNALS:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void updatePolish() override;

private:
    void relayout();
    QList<QQuickItem*> placed(QList<QSizeF>& sizes) const;

    qreal m_spacing = 10;
};

} // namespace sorvel::proto
