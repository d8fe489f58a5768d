#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// Work without a percentage: a segment a third of the track long sweeps across it every 1.6 s,
// placed from the clock alone so every bar runs in step. The host's frame animation redraws it.
class CreepingBar : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY colorChanged)

public:
    static constexpr double sweepSeconds = 1.6;
    static constexpr double segmentShare = 0.34;

    explicit CreepingBar(QQuickItem* parent = nullptr);

    // The segment's leading edge for a track of the width at the time (seconds since 2001-01-01).
    static double segmentStart(double width, double seconds);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void colorChanged();

private:
    QColor m_color = Qt::white;
};

} // namespace sorvel::proto
