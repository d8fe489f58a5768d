/*
 * Draws the icons as vector paths on a grid of 24 by 24 units. The entry point scales the painter,
 * builds a Grid that holds the pen, and hands the name to the second-half switch, which passes
 * names it lacks on to the first-half switch. The two switches act as one table cut in two, so a
 * new icon needs a case in just one of them. Curved outlines are built with Path, while straight
 * lines, circles and rectangles go directly through Grid.
 */
#include "SorvelDesignSystem/SorvelIconPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <initializer_list>

namespace sorvel::design {

namespace {

using Points = std::initializer_list<QPointF>;

// Draws shapes in grid units with one colour and one pen. It keeps a reference to the painter, so
// it must not outlive it.
class Grid {
public:
    Grid(QPainter& painter, const QColor& color, double strokeWidth)
        : m_painter(painter)
        , m_color(color)
        , m_pen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin) {
        m_pen.setMiterLimit(10);
    }

    // Joins the points in order into one open line, so inner corners get the round join and the
    // two ends the round cap. Fewer than two points draw nothing.
    void line(Points points) {
        if (points.size() < 2) return;
        QPainterPath path;
        auto it = points.begin();
        path.moveTo(*it);
        for (++it; it != points.end(); ++it)
            path.lineTo(*it);
        stroke(path);
    }
    // Takes the left and top edge of the bounding box, not the centre: (9, 9, 6, 6) is a circle of
    // radius 3 around (12, 12). Filled ones have no outline, so the stroke width does not change
    // their size.
    void ellipse(double x, double y, double w, double h, bool filled = false) {
        QPainterPath path;
        path.addEllipse(QRectF(x, y, w, h));
        filled ? fill(path) : stroke(path);
    }
    void roundedRect(double x, double y, double w, double h, double r) {
        QPainterPath path;
        path.addRoundedRect(QRectF(x, y, w, h), r, r);
        stroke(path);
    }
    void filledRect(double x, double y, double w, double h) {
        QPainterPath path;
        path.addRect(QRectF(x, y, w, h));
        fill(path);
    }
    void stroke(const QPainterPath& path) { m_painter.strokePath(path, m_pen); }
    void fill(const QPainterPath& path) { m_painter.fillPath(path, m_color); }

private:
    QPainter& m_painter;
    QColor m_color;
    QPen m_pen;
};

// A path of "curve to p via c1, c2" steps.
struct Path {
    QPainterPath path;
    explicit Path(QPointF from) { path.moveTo(from); }
    Path& to(QPointF p) {
        path.lineTo(p);
        return *this;
    }
    // The end point comes first here, while cubicTo takes it last; swapping them bends the curve
    // without any compile error.
    Path& curve(QPointF p, QPointF c1, QPointF c2) {
        path.cubicTo(c1, c2, p);
        return *this;
    }
    Path& close() {
        path.closeSubpath();
        return *this;
    }
};

void drawFirstHalf(Grid& g, SorvelIconName name) {
    using N = SorvelIconName;
    switch (name) {
    // The lines through (4, 21) form the tail of the bubble; the last curve returns to the
    // starting point.
    case N::chat:
        g.stroke(Path({21, 12})
                     .curve({17.24, 18.78}, {21, 14.76}, {19.58, 17.32})
                     .curve({9.49, 19.19}, {14.9, 20.25}, {11.97, 20.4})
                     .to({4, 21})
                     .to({5.8, 15.5})
                     .curve({6.07, 8}, {4.64, 13.12}, {4.74, 10.3})
                     .curve({13, 4}, {7.5, 5.52}, {10.14, 4})
                     .curve({19.93, 8}, {15.86, 4}, {18.5, 5.52})
                     .curve({21, 12}, {20.63, 9.22}, {21, 10.6})
                     .path);
        break;
    case N::feed:
        g.line({{4, 6}, {20, 6}});
        g.line({{4, 12}, {20, 12}});
        // Ends at 14 instead of 20 to leave room for the dot centred on (20, 18).
        g.line({{4, 18}, {14, 18}});
        g.ellipse(18.5, 16.5, 3, 3, true);
        break;
    case N::plus:
        g.line({{12, 5}, {12, 19}});
        g.line({{5, 12}, {19, 12}});
        break;
    case N::map:
        g.ellipse(4, 4, 4, 4);
        g.ellipse(16, 5, 4, 4);
        g.ellipse(10, 12, 4, 4);
        g.ellipse(5, 17, 4, 4);
        g.ellipse(17, 16, 4, 4);
        // The four links run from the outer circles to the one around (12, 14) and stop near the
        // rims, since outlined circles would not hide a line inside them.
        g.line({{7.7, 7.5}, {10.7, 12.5}});
        g.line({{16.4, 8.5}, {13.5, 13}});
        g.line({{11.5, 15.5}, {8.3, 17.5}});
        g.line({{13.5, 14.7}, {17.5, 17.2}});
        break;
    case N::mic:
        g.roundedRect(9, 3, 6, 12, 3);
        // The middle of this curve lies at 11 × 0.25 + 20.3 × 0.75, about 18, which is where the
        // stem below starts. Moving one means moving the other.
        g.stroke(Path({5, 11}).curve({19, 11}, {5, 20.3}, {19, 20.3}).path);
        g.line({{12, 18}, {12, 21}});
        break;
    case N::tasks:
        g.roundedRect(3, 5, 6, 6, 1);
        g.roundedRect(3, 13, 6, 6, 1);
        g.line({{4.5, 8}, {5.5, 9}, {7.5, 7}});
        g.line({{4.5, 16}, {5.5, 17}, {7.5, 15}});
        g.line({{12, 7}, {21, 7}});
        g.line({{12, 16}, {21, 16}});
        break;
    case N::share:
        g.ellipse(3.5, 9.5, 5, 5);
        g.ellipse(15.5, 3.5, 5, 5);
        g.ellipse(15.5, 15.5, 5, 5);
        g.line({{8, 11}, {16, 7}});
        g.line({{8, 13}, {16, 17}});
        break;
    case N::settings:
        g.ellipse(9, 9, 6, 6);
        // The outer ring has radius 8 around (12, 12), so the four short lines cross it at 4 and
        // 20.
        g.ellipse(4, 4, 16, 16);
        g.line({{12, 2.5}, {12, 5}});
        g.line({{12, 19}, {12, 21.5}});
        g.line({{2.5, 12}, {5, 12}});
        g.line({{19, 12}, {21.5, 12}});
        break;
    case N::bell:
        // The control points at height 0 pull the dome only up to 8 × 0.25 = 2, so it stays within
        // the grid.
        g.stroke(Path({6, 8})
                     .curve({18, 8}, {6, 0}, {18, 0})
                     .curve({21, 16}, {18, 15}, {21, 16})
                     .to({3, 16})
                     .curve({6, 8}, {3, 16}, {6, 15})
                     .path);
        g.line({{10.3, 21}, {13.7, 21}});
        break;
    case N::more:
        g.ellipse(3.5, 10.5, 3, 3, true);
        g.ellipse(10.5, 10.5, 3, 3, true);
        g.ellipse(17.5, 10.5, 3, 3, true);
        break;
    case N::moreVertical:
        g.ellipse(10.5, 3.5, 3, 3, true);
        g.ellipse(10.5, 10.5, 3, 3, true);
        g.ellipse(10.5, 17.5, 3, 3, true);
        break;
    case N::download:
        g.line({{12, 4}, {12, 16}});
        g.line({{6, 10}, {12, 16}, {18, 10}});
        g.line({{4, 20}, {20, 20}});
        break;
    case N::trash:
        g.line({{4, 7}, {20, 7}});
        g.line({{9, 7}, {9, 4}, {15, 4}, {15, 7}});
        g.line({{6, 7}, {7, 20}, {17, 20}, {18, 7}});
        break;
    case N::copy:
        g.roundedRect(9, 9, 11, 11, 2);
        // Shows just the left and top edges of the rear sheet. Nothing is filled, so the edges
        // behind the front sheet have to be left out.
        g.line({{5, 15}, {5, 5}, {17, 5}});
        break;
    case N::folder:
        // The control points sit 1.1 from the corner's ends, which approximates a quarter circle
        // of radius 2.
        g.stroke(Path({3, 7})
                     .curve({5, 5}, {3, 5.9}, {3.9, 5})
                     .to({9, 5})
                     .to({11, 7})
                     .to({19, 7})
                     .curve({21, 9}, {20.1, 7}, {21, 7.9})
                     .to({21, 18})
                     .curve({19, 20}, {21, 19.1}, {20.1, 20})
                     .to({5, 20})
                     .curve({3, 18}, {3.9, 20}, {3, 19.1})
                     .close()
                     .path);
        break;
    case N::page:
        g.stroke(Path({14, 3})
                     .to({6, 3})
                     .curve({4, 5}, {4.9, 3}, {4, 3.9})
                     .to({4, 19})
                     .curve({6, 21}, {4, 20.1}, {4.9, 21})
                     .to({18, 21})
                     .curve({20, 19}, {19.1, 21}, {20, 20.1})
                     .to({20, 9})
                     .to({14, 3})
                     .path);
        // The fold shares the points (14, 3) and (20, 9) with the diagonal of the outline.
        g.line({{14, 3}, {14, 9}, {20, 9}});
        break;
    case N::spark:
        g.line({{12, 3}, {12, 7}});
        g.line({{12, 17}, {12, 21}});
        g.line({{3, 12}, {7, 12}});
        g.line({{17, 12}, {21, 12}});
        // The diagonal rays run from about 5 to 9 units off the centre, like the straight ones, so
        // the eight look equally long.
        g.line({{5.6, 5.6}, {8.4, 8.4}});
        g.line({{15.6, 15.6}, {18.4, 18.4}});
        g.line({{5.6, 18.4}, {8.4, 15.6}});
        g.line({{15.6, 8.4}, {18.4, 5.6}});
        break;
    default:
        break;
    }
}

void drawSecondHalf(Grid& g, SorvelIconName name) {
    using N = SorvelIconName;
    switch (name) {
    case N::alarm:
        g.ellipse(4, 5, 16, 16);
        // The bend at (12, 13) is the centre of the clock face, which sits one unit below the
        // middle of the grid.
        g.line({{12, 9}, {12, 13}, {14, 15}});
        g.line({{5, 4}, {3, 6}});
        g.line({{19, 4}, {21, 6}});
        break;
    case N::chain: {
        Path a({10, 14});
        a.curve({17, 14}, {12, 16}, {15, 16}).to({20, 11}).curve({13, 4}, {24, 7}, {17, 0}).to({12, 5});
        // Starts a second, separate link in the same path. Its points are those of the first
        // turned half a circle about (12, 12), each coordinate being 24 minus its counterpart:
        // (10, 14) becomes (14, 10). Edit both links together to keep them symmetric.
        a.path.moveTo(14, 10);
        a.curve({7, 10}, {12, 8}, {9, 8}).to({4, 13}).curve({11, 20}, {0, 17}, {7, 24}).to({12, 19});
        g.stroke(a.path);
        break;
    }
    case N::user:
        g.ellipse(8, 4, 8, 8);
        g.stroke(Path({4, 21}).curve({20, 21}, {5, 17}, {15.5, 15}).path);
        break;
    case N::bulb:
        g.line({{9, 18}, {15, 18}});
        g.line({{10, 21}, {14, 21}});
        // The two sides mirror each other about x = 12, so a change on one side needs its
        // counterpart at 24 minus x.
        g.stroke(Path({12, 3})
                     .curve({8, 13.3}, {6, 3}, {5.5, 10})
                     .curve({9.3, 16}, {8.8, 14.1}, {9.3, 15})
                     .to({14.7, 16})
                     .curve({16, 13.3}, {14.7, 15}, {15.2, 14.1})
                     .curve({12, 3}, {18.5, 10}, {18, 3})
                     .path);
        break;
    case N::check2:
        g.roundedRect(4, 4, 16, 16, 3);
        g.line({{8, 12}, {11, 15}, {16, 9}});
        break;
    case N::card:
        g.roundedRect(2, 6, 20, 13, 2);
        g.line({{2, 11}, {22, 11}});
        g.line({{6, 16}, {8, 16}});
        g.line({{11, 16}, {14, 16}});
        break;
    case N::cloud:
        g.stroke(Path({7, 18})
                     .curve({6, 10.1}, {1, 18}, {2, 10.8})
                     .curve({17.7, 11.5}, {7, 3}, {16, 4})
                     .curve({17, 18}, {23, 12}, {22, 18})
                     .close()
                     .path);
        break;
    case N::undo:
        g.line({{3, 7}, {3, 13}, {9, 13}});
        g.stroke(Path({3, 13})
                     .curve({6, 6}, {3.6, 10}, {4.5, 7.8})
                     .curve({21, 12}, {14, 1}, {22, 6})
                     .curve({12, 21}, {21, 17}, {17, 21})
                     .path);
        break;
    case N::record:
        g.ellipse(3, 3, 18, 18);
        g.ellipse(8, 8, 8, 8, true);
        break;
    case N::pause:
        g.filledRect(6, 5, 4, 14);
        g.filledRect(14, 5, 4, 14);
        break;
    case N::arrowUp:
        g.line({{12, 19}, {12, 5}});
        g.line({{6, 11}, {12, 5}, {18, 11}});
        break;
    case N::play:
        // Filled like the pause bars, so the stroke width has no effect on it.
        g.fill(Path({8, 5}).to({19, 12}).to({8, 19}).close().path);
        break;
    case N::search:
        g.ellipse(5, 5, 12, 12);
        // The circle's rim crosses the diagonal at about 15.24, so the handle starts just outside
        // it and the round cap closes the gap at the default stroke width.
        g.line({{15.5, 15.5}, {20, 20}});
        break;
    case N::x:
        g.line({{6, 6}, {18, 18}});
        g.line({{18, 6}, {6, 18}});
        break;
    case N::check:
        g.line({{5, 12}, {10, 17}, {20, 7}});
        break;
    case N::info:
        g.ellipse(3, 3, 18, 18);
        // A line of almost no length: its round caps make a dot as wide as the stroke, so the dot
        // grows with the stroke width.
        g.line({{12, 8}, {12, 8.01}});
        g.line({{11, 12}, {12, 12}, {12, 17}, {13, 17}});
        break;
    case N::dot:
        g.ellipse(8.8, 8.8, 6.4, 6.4, true);
        break;
    default:
        // Names from chat to spark arrive here; calling the first-half switch directly would draw
        // nothing for the others.
        drawFirstHalf(g, name);
        break;
    }
}

} // namespace

void paintSorvelIcon(QPainter& painter, SorvelIconName name, QSizeF canvas, const QColor& color,
                     double strokeWidth) {
    // A canvas of 48 by 24 gives a scale of 1, so the icon fills the left half. An empty canvas
    // gives 0 and draws nothing.
    const double s = std::min(canvas.width(), canvas.height()) / 24.0;
    if (s <= 0) return;
    // The scale and render hint are undone at the end, so the caller's painter state is kept.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(s, s);
    Grid grid(painter, color, strokeWidth);
    drawSecondHalf(grid, name);
    painter.restore();
}

} // namespace sorvel::design
