#pragma once

#include <QColor>
#include <QMetaObject>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// The moving line of work without a known share: a segment 0.3 of the line long crosses it every
// 1.6 s. Its place comes from the wall clock, so every line on screen moves in step. It redraws on
// every frame of its window while shown and costs nothing while hidden.
class CreepingLine : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY colorChanged)

public:
    static constexpr double cycleSeconds = 1.6;
    static constexpr double segmentShare = 0.3;

    explicit CreepingLine(QQuickItem* parent = nullptr);

    // The segment's left edge in a line of the width at the time (seconds since 1 January 2001),
    // for a segment of that share of the line.
    static double offset(double width, double seconds, double share = segmentShare);
    void paint(QPainter* painter) override;
    // The line is drawing frame after frame.
    [[nodiscard]] bool animating() const { return bool(m_frames); }

Q_SIGNALS:
    void colorChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void follow(QQuickWindow* in);

    QColor m_color = Qt::white;
    QMetaObject::Connection m_frames;
};

} // namespace sorvel::proto
