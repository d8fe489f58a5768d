#pragma once

#include "SorvelProto/Tasks/FlowLayout.h"

#include <QList>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// The screenshot cards' wrapping row: a FlowLayout that, offered no width, lays out against 600
// points and reports 600.
class FlowRow : public FlowLayout {
    Q_OBJECT
    QML_ELEMENT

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

protected:
    [[nodiscard]] qreal fallbackWidth() const override { return defaultWidth; }
};

} // namespace sorvel::proto
