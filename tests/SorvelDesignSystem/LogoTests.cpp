/*
 * Checks the SVG path parser, the timing of the launch animation and the painting of the logo. A
 * SorvelLaunchTake holds the times of one run, SorvelIntroFrame::at turns a take and a time in
 * seconds into positions and opacities, and SorvelLogoPainter draws such a frame. The timing tests
 * compare numbers alone, mostly on the steady take, whose times are the same on each run. The
 * painting tests draw into transparent images and look at chosen pixels and areas.
 */
#include "SorvelDesignSystem/SVGPathParser.h"
#include "SorvelDesignSystem/SorvelLaunchClock.h"
#include "SorvelDesignSystem/SorvelLaunchTake.h"
#include "SorvelDesignSystem/SorvelLogoPainter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace sorvel::design {
namespace {

// A plain copy of a path element whose comparison is exact. Qt's own element type compares
// coordinates fuzzily, which would let small parsing errors through.
struct Element {
    QPainterPath::ElementType type;
    double x, y;
    bool operator==(const Element&) const = default;
};

// Flattens the parsed path into a list. A cubic curve takes three entries: one Curve with the
// first control point, then two Data entries with the second control point and the end.
std::vector<Element> elements(const QString& text) {
    const QPainterPath path = SVGPathParser::path(text);
    std::vector<Element> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const auto e = path.elementAt(i);
        out.push_back({e.type, e.x, e.y});
    }
    return out;
}

constexpr auto Move = QPainterPath::MoveToElement;
constexpr auto Line = QPainterPath::LineToElement;
constexpr auto Curve = QPainterPath::CurveToElement;
constexpr auto Data = QPainterPath::CurveToDataElement;

TEST(SVGPathParser, ReadsTheAbsoluteCommands) {
    struct Case {
        QString text;
        std::vector<Element> expected;
    };
    // A second dot or a sign starts a new number, so "1.5.5" is 1.5 and 0.5, and "-1-2" is -1 and
    // -2. Closing adds a line back to the start; the extra Move appears only when a later command
    // goes on drawing, as L3 3 does after Z.
    const std::vector<Case> cases = {
        {"M1 2 L3 4", {{Move, 1, 2}, {Line, 3, 4}}},
        {"M1,2 3,4 5 6", {{Move, 1, 2}, {Line, 3, 4}, {Line, 5, 6}}}, // pairs after M are lines
        {"M1.5.5", {{Move, 1.5, 0.5}}},
        {"M-1-2L+3e1 4E-1", {{Move, -1, -2}, {Line, 30, 0.4}}},
        {"M0 0H5V6", {{Move, 0, 0}, {Line, 5, 0}, {Line, 5, 6}}},
        {"M0 0C1 2 3 4 5 6", {{Move, 0, 0}, {Curve, 1, 2}, {Data, 3, 4}, {Data, 5, 6}}},
        {"M1 1L5 1Z L3 3", {{Move, 1, 1}, {Line, 5, 1}, {Line, 1, 1}, {Move, 1, 1}, {Line, 3, 3}}},
        {"M0 0 L5 5 l1 1", {{Move, 0, 0}, {Line, 5, 5}}}, // a relative command ends the parse
        {"M0 0 L5 5 3", {{Move, 0, 0}, {Line, 5, 5}}},    // an unpaired number is dropped
        {"M2e 5", {}},                                    // "e" without digits is no part of 2
        {"M1", {}},                                       // a missing coordinate of M ends it all
        {"5 5 L1 1", {}},                                 // numbers before any command
        {"  \n\t", {}},
        {"M0 0 L1 0 Z 4 4", {{Move, 0, 0}, {Line, 1, 0}, {Line, 0, 0}}}, // after Z numbers have no command
    };
    for (const Case& c : cases)
        EXPECT_EQ(elements(c.text), c.expected) << c.text.toStdString();
}

TEST(SorvelLaunchTake, SteadyTakeHasTheNominalTimes) {
    // The keys are 0.104 s apart from 0.05 on, so the sixth falls at 0.05 + 5 × 0.104 = 0.57.
    const SorvelLaunchTake take = SorvelLaunchTake::steady(8);
    const double keys[] = {0.05, 0.154, 0.258, 0.362, 0.466, 0.57};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(take.keys[i], keys[i], 1e-12);
        EXPECT_DOUBLE_EQ(take.velocity[i], 0.92);
        EXPECT_DOUBLE_EQ(take.rate[i], 1.0);
    }
    // After the last key the gaps are 0.17 to the carriage, 0.188 to the impact, 0.1 until
    // settled, 0.62 to the exit and 0.4 to the end. Changing one of these spans moves the expected
    // times after it.
    EXPECT_NEAR(take.carriage, 0.74, 1e-12);
    EXPECT_NEAR(take.impact, 0.928, 1e-12);
    EXPECT_NEAR(take.settled, 1.028, 1e-12);
    EXPECT_NEAR(take.exitAt, 1.648, 1e-12);
    EXPECT_NEAR(take.duration, 2.048, 1e-12);
}

TEST(SorvelLaunchTake, VariedTakesStayCloseAndNeverRepeatAStrike) {
    // The fixed seed gives the same 300 takes on each run, so a failure can be repeated.
    QRandomGenerator random(42);
    for (int run = 0; run < 300; ++run) {
        const SorvelLaunchTake take = SorvelLaunchTake::make(8, true, random);
        EXPECT_DOUBLE_EQ(take.keys[0], 0.05);
        int lengthened = 0;
        for (int i = 1; i < 6; ++i) {
            const double gap = take.keys[i] - take.keys[i - 1];
            // A gap varies by 7 % either way, from 0.0967 to 0.1113 s, and may be stretched by up
            // to a fifth, to 0.1335 s.
            EXPECT_GE(gap, 0.104 * 0.93 - 1e-12);
            EXPECT_LE(gap, 0.104 * 1.07 * 1.2 + 1e-12);
            // Above 0.1113 s a gap can only come from stretching. Even the shortest gap times 1.2,
            // 0.116 s, is over that line, so a full stretch is always counted.
            lengthened += gap > 0.104 * 1.07 + 1e-12;
            EXPECT_NE(take.strikes[i], take.strikes[i - 1]);
        }
        EXPECT_LE(lengthened, 1);
        for (int i = 0; i < 6; ++i) {
            EXPECT_GE(take.strikes[i], 0);
            EXPECT_LT(take.strikes[i], 8);
            EXPECT_GE(take.velocity[i], 0.84);
            EXPECT_LE(take.velocity[i], 1.0);
            EXPECT_GE(take.rate[i], 0.97);
            EXPECT_LE(take.rate[i], 1.03);
        }
        // The variation moves the keys, but the spans from carriage to impact and from exit to end
        // stay constant.
        EXPECT_NEAR(take.impact - take.carriage, SorvelLaunchTake::carriageImpact, 1e-12);
        EXPECT_NEAR(take.duration - take.exitAt, SorvelLaunchTake::exitDuration, 1e-12);
    }
    // With a single strike to choose from, a repeat cannot be avoided; the rule against repeats
    // must give way, and all six strikes are 0.
    const SorvelLaunchTake single = SorvelLaunchTake::make(1, true, random);
    EXPECT_EQ(single.strikes, (std::array<int, 6>{}));
}

TEST(SorvelLaunchClock, TheFirstFrameSetsTheOrigin) {
    SorvelLaunchClock clock;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'000'000);
    // The first call stores its time as the origin and returns 0, so the order of these calls
    // matters. The second is 1750 − 500 = 1250 ms later, hence 1.25 s.
    EXPECT_DOUBLE_EQ(clock.elapsed(start.addMSecs(500)), 0.0);
    EXPECT_DOUBLE_EQ(clock.elapsed(start.addMSecs(1750)), 1.25);
}

TEST(SorvelIntroFrame, TimingKeys) {
    const SorvelLaunchTake take = SorvelLaunchTake::steady(8);

    const auto start = SorvelIntroFrame::at(take, 0);
    EXPECT_EQ(start.letterVisible, (std::array<bool, 6>{}));
    EXPECT_EQ(start.markOpacity, 0);
    EXPECT_FALSE(start.dotVisible);
    EXPECT_DOUBLE_EQ(start.caretX, 70.6504);
    EXPECT_DOUBLE_EQ(start.caretOpacity, 0.32);

    // The time equals the first key's, so a letter shows from its key time on, that moment
    // included. It starts 1.9 units off its line and has come to rest 0.07 s later.
    const auto firstKey = SorvelIntroFrame::at(take, 0.05);
    EXPECT_TRUE(firstKey.letterVisible[0]);
    EXPECT_FALSE(firstKey.letterVisible[1]);
    EXPECT_DOUBLE_EQ(firstKey.letterDrop[0], 1.9);
    // The caret stands 3.4 units past the end of the typed text; the same distance applies after
    // the last letter below.
    EXPECT_NEAR(firstKey.caretX, 88.0537 + 3.4, 1e-9);
    EXPECT_NEAR(SorvelIntroFrame::at(take, 0.05 + 0.07).letterDrop[0], 0, 1e-12);

    // Between the last key and the carriage: all typed, still shifted left, no mark yet.
    const auto waiting = SorvelIntroFrame::at(take, 0.7);
    EXPECT_EQ(waiting.letterVisible, (std::array<bool, 6>{true, true, true, true, true, true}));
    EXPECT_NEAR(waiting.wordOffsetX, -29.5337, 1e-9);
    EXPECT_NEAR(waiting.wordOffsetY, 0, 1e-12);
    EXPECT_EQ(waiting.markOpacity, 0);
    EXPECT_NEAR(waiting.caretX, 212.417 + 3.4, 1e-9);

    const auto impact = SorvelIntroFrame::at(take, take.impact);
    EXPECT_TRUE(impact.dotVisible);
    EXPECT_NEAR(impact.dotRadius, 5, 1e-9);
    EXPECT_NEAR(impact.bounce, 2.6, 1e-9);
    // The leftward shift of 29.5337 is used up by the impact, so the word's offset is the bounce
    // alone, the same as the mark's.
    EXPECT_NEAR(impact.wordOffsetX, 2.6, 1e-9);
    EXPECT_NEAR(impact.markOffset, 2.6, 1e-9);
    EXPECT_LE(impact.caretOpacity, 0.01);

    // This is just past 0.22 s after the impact, later than take.settled, which comes 0.1 s after
    // it. The bounce must now be exactly 0, not merely close.
    const auto settled = SorvelIntroFrame::at(take, take.impact + 0.2201);
    EXPECT_EQ(settled.bounce, 0);
    EXPECT_DOUBLE_EQ(settled.dotRadius, 3.125);
    EXPECT_EQ(settled.markOpacity, 1);
    // A time past the end of the take still gives a resting word.
    EXPECT_EQ(SorvelIntroFrame::at(take, take.duration + 5).wordOffsetX, 0);
}

QImage paint(QSize size, const std::function<void(QPainter&)>& draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

// The match is exact: the pixel must be fully opaque and equal in colour, so sample points have to
// lie well inside a shape, away from antialiased edges.
bool near(QRgb pixel, QColor color) {
    return qAlpha(pixel) == 255 && QColor(pixel) == color;
}

// QRect::bottom() and right() name the last row and column inside the rectangle, hence the <= in
// both loops.
int inkedIn(const QImage& image, QRect rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

TEST(SorvelLogo, DrawsTheMarkDotAndWordmark) {
    const QColor ink(0x20, 0x20, 0x20), accent(0xC9, 0x5E, 0x3D);
    // Size 100: one unit is two pixels.
    const QImage full =
        paint({458, 100}, [&](QPainter& p) { SorvelLogoPainter::paintLogo(p, 100, ink, accent, false); });
    // The last argument leaves out the wordmark, so everything right of x = 120 must stay clear.
    const QImage mark =
        paint({458, 100}, [&](QPainter& p) { SorvelLogoPainter::paintLogo(p, 100, ink, accent, true); });
    EXPECT_TRUE(near(full.pixel(50, 50), accent));           // the dot at (25, 25)
    // 2 × 6.25 + 2 = 14.5 becomes column 14, two pixels inward from the arc's outermost x so that
    // the sample falls within the stroke.
    EXPECT_TRUE(near(full.pixel(2 * 6.25 + 2, 56), ink));    // the left arc's leftmost point
    EXPECT_TRUE(near(full.pixel(2 * 43.75 - 2, 44), ink));   // the right arc's rightmost point
    EXPECT_GT(inkedIn(full, QRect(151, 29, 274, 38)), 3000); // the wordmark between x 75.65 and 212.42
    EXPECT_EQ(inkedIn(mark, QRect(120, 0, 338, 100)), 0);
    EXPECT_EQ(inkedIn(full, QRect(430, 0, 28, 100)), 0); // nothing right of the wordmark
    EXPECT_DOUBLE_EQ(20 * SorvelLogoPainter::widthPerHeight, 91.6);
}

TEST(SorvelLogo, IntroAtTimeZeroShowsOnlyTheCaret) {
    const SorvelLaunchTake take = SorvelLaunchTake::steady(8);
    // The logo is 229 by 50 units, and the intro adds a margin of 12 on each side: 253 by 74
    // units, at two pixels per unit. The margin explains the + 12 in the coordinates below.
    const QSize canvas(253 * 2, 74 * 2);
    const QImage start = paint(canvas, [&](QPainter& p) {
        SorvelLogoPainter::paintIntro(p, 100, SorvelIntroFrame::at(take, 0), Qt::black, Qt::red);
    });
    // The caret: x from 70.65 − 29.53 + 12 units, y from 14.4 + 12.
    const QRect caret(int(2 * (70.6504 - 29.5337 + 12)), int(2 * 26.4), 3, 39);
    // At 32 % opacity the caret's alpha is about 82, too low for inkedIn, so any alpha counts
    // here. The rectangle holds 3 × 39 = 117 pixels, of which more than half must be touched.
    int caretPixels = 0;
    for (int y = caret.top(); y <= caret.bottom(); ++y)
        for (int x = caret.left(); x <= caret.right(); ++x)
            caretPixels += qAlpha(start.pixel(x, y)) > 0;
    EXPECT_GT(caretPixels, 60);
    EXPECT_EQ(inkedIn(start, QRect(0, 0, canvas.width(), canvas.height())), 0); // 32 % only, nowhere solid
    const QImage finished = paint(canvas, [&](QPainter& p) {
        SorvelLogoPainter::paintIntro(p, 100, SorvelIntroFrame::finished(), Qt::black, Qt::red);
    });
    // In the finished frame the word has no shift left, so the dot sits at its logo position plus
    // the margin: 2 × (25 + 12) = 74 in both directions.
    EXPECT_TRUE(near(finished.pixel(2 * (25 + 12), 2 * (25 + 12)), Qt::red));
    EXPECT_GT(inkedIn(finished, QRect(2 * (75 + 12), 2 * (14 + 12), 2 * 138, 2 * 20)), 3000);
}

} // namespace
} // namespace sorvel::design
