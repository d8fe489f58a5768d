#pragma once

#include "SorvelDesignSystem/SorvelLaunchTake.h"

#include <QColor>
#include <QPainterPath>
#include <array>

class QPainter;

namespace sorvel::design {

// Where everything of one intro frame stands, in the logo's 50-unit space (before the 12-unit margin).
struct SorvelIntroFrame {
    double markOpacity = 0;
    double markOffset = 0;  // horizontal, the bounce included
    double wordOffsetX = 0; // the word layer's horizontal shift, bounce included
    double wordOffsetY = 0; // key jitter
    std::array<bool, 6> letterVisible{};
    std::array<double, 6> letterDrop{}; // how far below its place a typed letter still is
    double caretOpacity = 0;            // drawn only above 0.01
    double caretX = 0;
    bool dotVisible = false;
    double dotX = 25;
    double dotRadius = 3.125;
    double bounce = 0;

    static SorvelIntroFrame at(const SorvelLaunchTake& take, double t);
    // The finished logo, for reduced motion.
    static SorvelIntroFrame finished();
};

namespace SorvelLogoPainter {
constexpr double widthPerHeight = 4.58;
// The canvas of the intro, per point of its 50-unit height.
constexpr double introWidthPerHeight = 253.0 / 50.0;
constexpr double introHeightPerHeight = 74.0 / 50.0;

QPainterPath arcs();
QPainterPath letter(int index);
QPainterPath wordmark();

// The static logo at the given height; the dot takes the current design-system accent.
void paintLogo(QPainter& painter, double size, const QColor& color, bool markOnly);
void paintLogo(QPainter& painter, double size, const QColor& color, const QColor& accent, bool markOnly);
// One intro frame on a canvas whose mark square is `height` high.
void paintIntro(QPainter& painter, double height, const SorvelIntroFrame& frame, const QColor& ink,
                const QColor& accent);
} // namespace SorvelLogoPainter

} // namespace sorvel::design
