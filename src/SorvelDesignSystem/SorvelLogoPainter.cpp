/*
 * Computes and draws the logo, still or in motion, in a space 50 units high that is scaled to the
 * wanted size. SorvelIntroFrame::at turns a take and a time into plain positions and opacities
 * without keeping state, so any instant can be asked for in any order. paintIntro then draws that
 * frame, and paintLogo draws the still form from the same arcs, letters and dot.
 */
#include "SorvelDesignSystem/SorvelLogoPainter.h"

#include "SorvelDesignSystem/SVGPathParser.h"
#include "SorvelDesignSystem/SorvelColor.h"
#include "SorvelDesignSystem/SorvelLogoArtwork.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace sorvel::design {

namespace {

// The caret stands just right of the last typed letter, so it needs each letter's right edge in
// logo units.
constexpr std::array<double, 6> letterRightEdges{88.0537, 111.819, 136.283, 160.265, 184.767, 212.417};
constexpr double arcWidth = 6.25;
constexpr double wordShift = 29.5337;
constexpr double markShift = 40;

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

QPen arcPen(const QColor& color) {
    QPen pen(color, arcWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

void fillDot(QPainter& painter, QPointF centre, double radius, const QColor& accent) {
    QPainterPath dot;
    dot.addEllipse(centre, radius, radius);
    painter.fillPath(dot, accent);
}

} // namespace

SorvelIntroFrame SorvelIntroFrame::at(const SorvelLaunchTake& take, double t) {
    SorvelIntroFrame f;
    // Progress of the carriage from 0 to 1. impact must be later than carriage, because their
    // difference is the divisor.
    const double p = clamp01((t - take.carriage) / (take.impact - take.carriage));
    // The exponent gives a slow start: halfway, e is about 0.435, so the mark is still 40 × 0.565
    // = 22.6 units left of its place.
    const double e = std::pow(p, 1.2);
    const double sinceImpact = t - take.impact;
    // A damped swing that starts at 2.6 units on impact. By the cut at 0.22 s its envelope is down
    // to about 0.014 units, so the end makes no visible jump.
    f.bounce = sinceImpact >= 0 && sinceImpact < 0.22
                   ? 2.6 * std::exp(-sinceImpact / 0.042) * std::cos(84 * sinceImpact)
                   : 0;
    double jitter = 0;
    // Each key shakes the word for 0.1 s; shakes of keys closer than that add up.
    for (double k : take.keys) {
        const double d = t - k;
        if (d >= 0 && d < 0.1) jitter += 0.5 * std::exp(-d / 0.024) * std::cos(185 * d);
    }
    f.markOpacity = clamp01((t - take.carriage) / 0.09);
    f.markOffset = f.bounce - markShift * (1 - e);
    f.wordOffsetX = f.bounce - wordShift * (1 - e);
    f.wordOffsetY = jitter;
    int typed = 0;
    for (int i = 0; i < 6; ++i) {
        f.letterVisible[i] = t >= take.keys[i];
        if (f.letterVisible[i]) {
            typed = i + 1;
            const double r = clamp01((t - take.keys[i]) / 0.07);
            // A letter appears 1.9 units low and rises into place in 0.07 s; halfway it is 1.9 ×
            // 0.125, about 0.24 units low.
            f.letterDrop[i] = 1.9 * std::pow(1 - r, 3);
        }
    }
    f.caretOpacity = 0.32 * (1 - clamp01((t - take.carriage) / 0.06));
    // Before the first key the caret waits at the word's start. After one letter it is at 88.0537
    // + 3.4 = 91.4537.
    f.caretX = typed == 0 ? 70.6504 : std::min(letterRightEdges[typed - 1] + 3.4, 216.417);
    f.dotVisible = t >= take.impact;
    f.dotX = 25 + f.bounce;
    const double q = clamp01(sinceImpact / 0.16);
    // The dot appears at 1.6 times its radius, 5 units, and shrinks to 3.125 within 0.16 s.
    f.dotRadius = 3.125 * (1 + 0.6 * std::pow(1 - q, 3));
    return f;
}

// Offsets, drops and caret opacity keep their zero defaults, so everything is in place and no
// caret is drawn.
SorvelIntroFrame SorvelIntroFrame::finished() {
    SorvelIntroFrame f;
    f.markOpacity = 1;
    f.letterVisible.fill(true);
    f.dotVisible = true;
    return f;
}

namespace SorvelLogoPainter {

QPainterPath arcs() {
    QPainterPath path;
    // Qt counts angles counterclockwise from three o'clock. This half runs from the top through
    // the left side, the other from the top through the right. arcMoveTo starts a new subpath, so
    // no line joins them.
    const QRectF left(18.75 - 12.5, 28.125 - 12.5, 25, 25);
    path.arcMoveTo(left, 90);
    path.arcTo(left, 90, 180);
    const QRectF right(31.25 - 12.5, 21.875 - 12.5, 25, 25);
    path.arcMoveTo(right, 90);
    path.arcTo(right, 90, -180);
    return path;
}

QPainterPath letter(int index) {
    return SVGPathParser::path(QString::fromLatin1(SorvelLogoArtwork::letterPaths[index]));
}

QPainterPath wordmark() {
    QPainterPath path;
    for (int i = 0; i < 6; ++i)
        path.addPath(letter(i));
    return path;
}

void paintLogo(QPainter& painter, double size, const QColor& color, bool markOnly) {
    paintLogo(painter, size, color, SorvelColor::accent(), markOnly);
}

void paintLogo(QPainter& painter, double size, const QColor& color, const QColor& accent, bool markOnly) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 50, size / 50);
    painter.strokePath(arcs(), arcPen(color));
    fillDot(painter, {25, 25}, 3.125, accent);
    if (!markOnly) painter.fillPath(wordmark(), color);
    painter.restore();
}

void paintIntro(QPainter& painter, double height, const SorvelIntroFrame& f, const QColor& ink,
                const QColor& accent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(height / 50, height / 50);
    // A 12-unit margin on both sides of the 50-unit mark makes up the canvas height of 74.
    painter.translate(12, 12);
    if (f.markOpacity > 0) {
        // Keeps the mark's opacity and shift away from the letters.
        painter.save();
        painter.setOpacity(f.markOpacity);
        painter.translate(f.markOffset, 0);
        painter.strokePath(arcs(), arcPen(ink));
        painter.restore();
    }
    painter.save();
    painter.translate(f.wordOffsetX, f.wordOffsetY);
    for (int i = 0; i < 6; ++i) {
        if (f.letterVisible[i]) painter.fillPath(letter(i).translated(0, f.letterDrop[i]), ink);
    }
    if (f.caretOpacity > 0.01) {
        QPainterPath caret;
        caret.addRoundedRect(QRectF(f.caretX, 14.4, 1.5, 19.6), 0.7, 0.7);
        painter.setOpacity(f.caretOpacity);
        painter.fillPath(caret, ink);
    }
    painter.restore();
    // Drawn outside the word layer because dotX already includes the bounce.
    if (f.dotVisible) fillDot(painter, {f.dotX, 25}, f.dotRadius, accent);
    painter.restore();
}

} // namespace SorvelLogoPainter

} // namespace sorvel::design
