/*
 * Draws icons and symbols into transparent images and judges them by the alpha of their pixels.
 * Icons are painted directly by paintSorvelIcon, while symbols go from SymbolTable as SVG text
 * through QSvgRenderer. The tests probe single points, measure stroke widths or count touched
 * pixels, so no stored reference pictures are needed. The symbol tests also look for the installed
 * icon files in the build directory.
 */
#include "SorvelDesignSystem/SorvelIconPainter.h"
#include "SorvelDesignSystem/SymbolTable.h"
#include "support/BuildTree.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace sorvel::design {
namespace {

QImage icon(SorvelIconName name, QSize canvas, double strokeWidth = 1.5) {
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSorvelIcon(painter, name, canvas, Qt::black, strokeWidth);
    return image;
}

// True when the pixel is more than about half covered, so faint antialiased edges do not count as
// ink.
bool inked(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) > 128;
}

// Counts every pixel with any alpha, antialiased edges included. That makes a count of 0 a strict
// proof that nothing was drawn there.
int inkedCount(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

TEST(SorvelIcon, PlusInksItsCentreAndLeavesCornersClear) {
    const QImage plus = icon(SorvelIconName::plus, {24, 24});
    EXPECT_TRUE(inked(plus, 12, 12));
    EXPECT_FALSE(inked(plus, 2, 2));
    EXPECT_FALSE(inked(plus, 21, 21));
}

TEST(SorvelIcon, StrokeWidthScalesWithTheGrid) {
    // The vertical bar of plus at x = 12: its width in pixels is strokeWidth × size / 24.
    auto barWidth = [](const QImage& image) {
        double coverage = 0;
        // This row lies a little below a quarter of the height, above the horizontal bar of the
        // plus, so it crosses the vertical bar alone. Partly covered edge pixels add their
        // fraction to the sum.
        const int y = image.height() / 4 + 1;
        for (int x = 0; x < image.width(); ++x)
            coverage += qAlpha(image.pixel(x, y)) / 255.0;
        return int(std::lround(coverage));
    };
    // 1.5 × 96 / 24 = 6 pixels; halving the canvas halves the bar and doubling the stroke doubles
    // it.
    EXPECT_EQ(barWidth(icon(SorvelIconName::plus, {96, 96}, 1.5)), 6);
    EXPECT_EQ(barWidth(icon(SorvelIconName::plus, {48, 48}, 1.5)), 3);
    EXPECT_EQ(barWidth(icon(SorvelIconName::plus, {96, 96}, 3)), 12);
}

TEST(SorvelIcon, FilledIconsIgnoreTheStrokeWidth) {
    for (SorvelIconName name : {SorvelIconName::pause, SorvelIconName::play})
        EXPECT_EQ(icon(name, {48, 48}, 1), icon(name, {48, 48}, 4)) << rawValue(name).toStdString();
    // The outlined check must change with the stroke width; otherwise a painter that ignored the
    // width altogether would pass the loop above.
    EXPECT_NE(icon(SorvelIconName::check, {48, 48}, 1), icon(SorvelIconName::check, {48, 48}, 4));
}

TEST(SorvelIcon, InfoDotShowsAsARoundDot) {
    const QImage info = icon(SorvelIconName::info, {96, 96}, 2);
    // The scale is 96 / 24 = 4, so the dot's centre lands on (48, 32). Eight pixels lower is the
    // gap between the dot and the stem.
    EXPECT_TRUE(inked(info, 48, 32)); // the dot at (12, 8)
    EXPECT_FALSE(inked(info, 48, 40));
}

TEST(SorvelIcon, EveryIconDrawsInsideItsSquare) {
    // The count is fixed, so adding or removing an icon means changing this number as well.
    ASSERT_EQ(sorvelIconRawValues().size(), 34);
    for (const QString& raw : sorvelIconRawValues()) {
        const auto name = sorvelIconNameFromRaw(raw);
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(rawValue(*name), raw);
        const QImage image = icon(*name, {48, 48});
        EXPECT_GT(inkedCount(image), 40) << raw.toStdString();
        // A wider canvas is scaled by its height and drawn from the top left.
        const QImage wide = icon(*name, {96, 48});
        EXPECT_EQ(wide.copy(0, 0, 48, 48), image) << raw.toStdString();
        EXPECT_EQ(inkedCount(wide.copy(48, 0, 48, 48)), 0) << raw.toStdString();
    }
    EXPECT_FALSE(sorvelIconNameFromRaw("arrowup").has_value());
}

QImage symbol(const QString& name) {
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QByteArray svg = SymbolTable::svg(name, Qt::black, 2);
    // An empty SVG leaves the image blank, so the ink count in the test below fails for a symbol
    // without a drawing.
    if (!svg.isEmpty()) {
        QSvgRenderer renderer(svg);
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, 48, 48));
    }
    return image;
}

TEST(SymbolTable, EverySymbolHasAnInstalledIcon) {
    const QStringList names = SymbolTable::symbolNames();
    // Keeps the loop from passing on an empty or badly shortened table.
    ASSERT_GT(names.size(), 50);
    for (const QString& name : names) {
        const auto glyph = SymbolTable::glyph(name);
        ASSERT_TRUE(glyph.has_value());
        const QString file = test::buildDirectory() + "/share/sorvel/Icons/" + glyph->lucideName + ".svg";
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
        EXPECT_GT(inkedCount(symbol(name)), 30) << name.toStdString();
    }
    EXPECT_FALSE(SymbolTable::glyph("no.such.symbol").has_value());
    EXPECT_TRUE(SymbolTable::svg("no.such.symbol", Qt::black, 2).isEmpty());
}

TEST(SymbolTable, FilledSymbolsFillTheirShapes) {
    // The centre of the triangle is empty in the outline and inked in the filled form.
    EXPECT_FALSE(inked(symbol("play"), 26, 24));
    EXPECT_TRUE(inked(symbol("play.fill"), 26, 24));
    EXPECT_TRUE(inked(symbol("plus"), 24, 24));
    EXPECT_FALSE(inked(symbol("plus"), 4, 4));
}

} // namespace
} // namespace sorvel::design
