/*
 * Draws the icon from proportions of the side, so one routine serves every size. render() prepares
 * a transparent image and hands its painter to paint(), which fills the tile, strokes two half
 * circles and puts a dot between them. paint() leaves its pen, brush and render hint set on the
 * painter it was given.
 */
#include "AppIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace sorvel::proto::AppIcon {

QImage render(quint32 background, int side, bool laneIsLight) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A side of 0 gives a null image on which no painter can start; it is returned undrawn.
    if (painter.isActive()) paint(painter, background, side, laneIsLight);
    return image;
}

void paint(QPainter& painter, quint32 background, int side, bool laneIsLight) {
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor mark = laneIsLight ? QColor::fromRgbF(0.078f, 0.071f, 0.059f) : QColor(Qt::white);
    // For a side of 1000 the tile is 804.7 wide with a margin of 97.65 on each side.
    const double t = side * 0.8047;
    const double e = (side - t) / 2;
    QPainterPath tile;
    tile.addRoundedRect(QRectF(e, e, t, t), t * 0.2237, t * 0.2237);
    painter.fillPath(tile, QColor((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));

    // The mark's grid: 50 units across a square of 95 % of the tile; y grows downwards here.
    const double m = t * 0.95;
    const double u = m / 50;
    const double o = e + (t - m) / 2;
    const auto at = [&](double x, double y) { return QPointF(o + x * u, o + y * u); };
    const double radius = 12.5 * u;
    const double width = 7.6 * u;

    QPen pen(mark, width, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const auto halfCircle = [&](QPointF centre, double sweep) {
        QPainterPath path;
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Angles start at three o'clock and grow anticlockwise, so 90 is the top. Without this
        // move arcTo would first draw a line from the path's origin.
        path.arcMoveTo(box, 90);
        path.arcTo(box, 90, sweep);
        painter.drawPath(path);
    };
    // The two centres mirror each other through (25, 25), where the dot sits.
    halfCircle(at(18.75, 28.125), 180);  // from the top round the left side
    halfCircle(at(31.25, 21.875), -180); // from the top round the right side

    painter.setPen(Qt::NoPen);
    painter.setBrush(mark);
    painter.drawEllipse(at(25, 25), width / 2, width / 2);
}

} // namespace sorvel::proto::AppIcon
