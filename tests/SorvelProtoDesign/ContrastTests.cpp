/*
 * Checks the colour arithmetic the themes rest on: the contrast of two 24-bit colours, the blend
 * of one over another, the search that moves a colour until it reads on its background, and the
 * conversion from RGB to HSL and back. The later tests lean on the earlier functions: the search's
 * last step and the lowest readable opacity are both checked by blending first and then measuring
 * the ratio. A change in how the blend rounds therefore shows up in several tests at once.
 */
#include "SorvelProto/Design/Contrast.h"
#include "SorvelProto/Design/P.h"
#include "SorvelProto/Design/Tone.h"

#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

TEST(Contrast, LuminanceAndRatioFollowWcag) {
    EXPECT_DOUBLE_EQ(Contrast::luminance(0x000000), 0.0);
    EXPECT_DOUBLE_EQ(Contrast::luminance(0xFFFFFF), 1.0);
    EXPECT_NEAR(Contrast::luminance(0x14120F), 0.006158245625066072, 1e-15);
    // The ratio is (lighter + 0.05) / (darker + 0.05), so black and white give 1.05 / 0.05 = 21,
    // the largest value there is, and a colour against itself gives 1.
    EXPECT_DOUBLE_EQ(Contrast::ratio(0x000000u, 0xFFFFFFu), 21.0);
    EXPECT_DOUBLE_EQ(Contrast::ratio(0x336699u, 0x336699u), 1.0);
    EXPECT_NEAR(Contrast::ratio(0xFFFFFFu, 0xC74520u), 4.88, 0.01);
    EXPECT_NEAR(Contrast::ratio(0x14120Fu, 0xC74520u), 3.83, 0.01);
}

// Alpha weighs the first colour. Red over blue at 0.25 gives red 63.75, rounded to 64 (0x40), and
// blue 191.25, rounded to 191 (0xBF).
TEST(Contrast, BlendRoundsEachChannelHalfAwayFromZero) {
    struct Case {
        quint32 a, b;
        double alpha;
        quint32 expected;
    };
    const Case cases[] = {
        {0xFFFFFF, 0x000000, 0.0, 0x000000},  {0xFFFFFF, 0x000000, 1.0, 0xFFFFFF},
        {0xFFFFFF, 0x000000, 0.5, 0x808080}, // 127.5 rounds up
        {0x010203, 0x000000, 0.5, 0x010102}, // 0.5, 1, 1.5
        {0xFF0000, 0x0000FF, 0.25, 0x4000BF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Contrast::blend(c.a, c.b, c.alpha), c.expected) << std::hex << c.a << " over " << c.b;
}

// The result is the first blend that meets the target, not the closest colour to it. For 0x808080
// on white, 0.08 of black leaves 128 × 0.92 = 117.76, rounded to 118 (0x76).
TEST(Contrast, ReadableSearchesTowardBlackOrWhite) {
    struct Case {
        quint32 color, background;
        double target;
        quint32 expected;
    };
    const Case cases[] = {
        {0x707070, 0xFFFFFF, 4.5, 0x707070}, // already readable: unchanged
        {0x123456, 0x000000, 1.5, 0x123456},
        {0x808080, 0xFFFFFF, 4.5, 0x767676}, // towards black, channels 118
        {0xFF0000, 0xFFFFFF, 4.5, 0xEB0000},
        {0xFFFFFF, 0xFFFFFF, 4.5, 0xFFFFFF}, // equal luminance goes to white; the fallback misses the target
        {0x000000, 0x000000, 4.5, 0x757575}, // the grey of 117 at alpha 0.46
        {0x000000, 0x222222, 4.5, 0x000000}, // nothing is darker than black: fallback black
    };
    for (const Case& c : cases)
        EXPECT_EQ(Contrast::readable(c.color, c.background, c.target), c.expected)
            << std::hex << c.color << " on " << c.background;
}

TEST(Contrast, ReadableNeverTriesAlphaOne) {
    // White on a mid grey needs more than 0.98 of black to reach 21: only the fallback gives black.
    EXPECT_EQ(Contrast::readable(0x777777, 0xFFFFFF, 21), 0x000000u);
    // At 0.98 each channel keeps 119 × 0.02 = 2.38, rounded to 2, so the blend is 0x020202 and
    // falls just short of 21.
    const quint32 almost = Contrast::blend(0x000000, 0x777777, 0.98);
    EXPECT_LT(Contrast::ratio(almost, 0xFFFFFFu), 21);
}

// Greys have no hue of their own and must report 0 for hue and saturation. A negative hue wraps:
// 0xFF0080 gives -128 / 255 × 60 = -30.12, which becomes 329.88.
TEST(Tone, ConvertsRgbToHsl) {
    struct Case {
        quint32 rgb;
        double hue, saturation, lightness;
    };
    const Case cases[] = {
        {0x000000, 0, 0, 0},     {0xFFFFFF, 0, 0, 1},        {0x808080, 0, 0, 128 / 255.0},
        {0xFF0000, 0, 1, 0.5},   {0x00FF00, 120, 1, 0.5},    {0x0000FF, 240, 1, 0.5},
        {0xFF00FF, 300, 1, 0.5}, {0xFF0080, 329.88, 1, 0.5}, {0xC74520, 13.293, 0.723, 0.453},
    };
    for (const Case& c : cases) {
        const Tone tone(c.rgb);
        EXPECT_NEAR(tone.hue, c.hue, 0.01) << std::hex << c.rgb;
        EXPECT_NEAR(tone.saturation, c.saturation, 0.001) << std::hex << c.rgb;
        EXPECT_NEAR(tone.lightness, c.lightness, 0.001) << std::hex << c.rgb;
    }
}

// Components are fractions of 1 and are not rounded to bytes, which is why the tolerance can be
// this small.
TEST(Tone, ComponentsInvertTheConversion) {
    for (quint32 rgb : {0xC74520u, 0x1F4A3Au, 0xD9A441u, 0x7A4FBFu, 0x00FF80u}) {
        const Tone tone(rgb);
        const auto c = Tone::components(tone.hue, tone.saturation, tone.lightness);
        EXPECT_NEAR(c.red * 255, (rgb >> 16) & 0xFF, 1e-6);
        EXPECT_NEAR(c.green * 255, (rgb >> 8) & 0xFF, 1e-6);
        EXPECT_NEAR(c.blue * 255, rgb & 0xFF, 1e-6);
    }
}

TEST(OnLane2, FindsTheLowestReadableOpacity) {
    struct Case {
        quint32 text, background;
    };
    const Case cases[] = {
        {0xFFFFFF, 0xC74520}, {0x14120F, 0xF4EFE6}, {0xFFFFFF, 0x000000}, {0x14120F, 0xFFFFFF}};
    for (const Case& c : cases) {
        const double alpha = P::onLane2Opacity(c.text, c.background);
        const auto ratioAt = [&](double a) {
            return Contrast::ratio(Contrast::blend(c.text, c.background, a), c.background);
        };
        // 0.72 is the floor, even where a fainter text would still read.
        EXPECT_GE(alpha, 0.72);
        if (alpha < 1) {
            EXPECT_GE(ratioAt(alpha), 4.5);
            if (alpha > 0.72) {
                // One step of 0.02 lower must fail, which proves the opacity is the lowest. At the
                // floor there is no lower step to test.
                EXPECT_LT(ratioAt(alpha - 0.02), 4.5);
            }
        }
    }
    // A colour on itself never reads, so it stays at full opacity.
    EXPECT_DOUBLE_EQ(P::onLane2Opacity(0xC74520, 0xC74520), 1.0);
}

} // namespace
} // namespace sorvel::proto
