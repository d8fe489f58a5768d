/*
 * Checks how a theme turns into the colours of a lane and how the shared palette announces a
 * change of theme. The colour functions take a theme as an argument and can be tested on made-up
 * ones. The palette is one object for the whole process, so a test that sets its theme has to put
 * the earlier one back, or later tests start from the wrong state.
 */
#include "SorvelProto/Design/DisplayP3.h"
#include "SorvelProto/Design/Palette.h"
#include "SorvelProto/Design/PaletteStore.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

// An empty text or og means the theme leaves it out and the lane derives its own; it is not the
// same as black, which is 0.
ProtoTheme themeWith(quint32 bg, std::optional<quint32> text = {}, std::optional<quint32> og = {}) {
    return {QStringLiteral("T"), bg, 0x336699, text, og, {}};
}

TEST(PaletteStore, StartsWithTheSorvelTheme) {
    const ProtoTheme initial = Palette::initialTheme();
    EXPECT_EQ(PaletteStore::trim(initial), displayP3(0xCA4E2A));
    EXPECT_EQ(PaletteStore::laneTextRGB(initial), 0xFFFFFFu);
    EXPECT_FALSE(PaletteStore::laneIsLight(initial));
}

// Without a text of its own a theme gets the ink 0x14120F or white. A given text is kept if it
// reads and is otherwise moved until it does. Lightness follows the text rather than the
// background, so a black lane with black text counts as light.
TEST(PaletteStore, LaneTextAndLightness) {
    struct Case {
        ProtoTheme theme;
        quint32 text;
        bool light;
    };
    const Case cases[] = {
        {themeWith(0xF4EFE6), 0x14120F, true},
        {themeWith(0x1A1815), 0xFFFFFF, false},
        {themeWith(0xC74520, 0x000000), 0x000000, true},  // black text means a light lane
        {themeWith(0x000000, 0x000000), 0x757575, true},  // equal luminance: towards white
        {themeWith(0x202020, 0xFFFFFF), 0xFFFFFF, false}, // already readable
        {themeWith(0xFFFFFF, 0x808080), 0x767676, false}, // moved until it reads
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaletteStore::laneTextRGB(c.theme), c.text) << std::hex << c.theme.bg;
        EXPECT_EQ(PaletteStore::laneIsLight(c.theme), c.light) << std::hex << c.theme.bg;
    }
}

TEST(PaletteStore, LaneIsLightExactlyWhenTheTextIsTheInk) {
    // The step divides 0xFFFFFF exactly 17 times, so the loop visits 18 greys and includes both
    // black and white.
    for (quint32 bg = 0; bg <= 0xFFFFFF; bg += 0x0F0F0F) {
        const ProtoTheme theme = themeWith(bg);
        EXPECT_EQ(PaletteStore::laneIsLight(theme), PaletteStore::laneTextRGB(theme) == 0x14120Fu) << bg;
    }
}

TEST(PaletteStore, LaneCardDerivesFromTheBackground) {
    const auto black = PaletteStore::laneCardComponents(themeWith(0x000000));
    EXPECT_DOUBLE_EQ(black.red, 0);
    EXPECT_DOUBLE_EQ(black.green, 0);
    EXPECT_DOUBLE_EQ(black.blue, 0);

    // Hue 359 turns to 1: red stays the largest channel, green now exceeds blue.
    const Tone bg(0xFF0004);
    // The wrap is only exercised if the hue starts within 2 degrees of 360: 359.06 + 2 - 360 =
    // 1.06.
    ASSERT_NEAR(bg.hue, 359.06, 0.01);
    const auto card = PaletteStore::laneCardComponents(themeWith(0xFF0004));
    EXPECT_GT(card.red, card.green);
    EXPECT_GT(card.green, card.blue);
    EXPECT_NEAR(Tone(quint32(std::lround(card.red * 255)) << 16 |
                     quint32(std::lround(card.green * 255)) << 8 | quint32(std::lround(card.blue * 255)))
                    .hue,
                1.06, 0.5);

    // A given og is used as the card unchanged, so the black background has no effect.
    const auto og = PaletteStore::laneCardComponents(themeWith(0x000000, {}, 0x336699));
    EXPECT_DOUBLE_EQ(og.green, 0x66 / 255.0);
}

TEST(Palette, NotifiesOnlyForADifferentTheme) {
    Palette& palette = Palette::shared();
    const ProtoTheme before = palette.theme();
    // The spy's count runs on through the whole test, so each expected number is a total and not
    // the signals of one step.
    QSignalSpy spy(&palette, &Palette::themeChanged);

    palette.setTheme(before);
    EXPECT_EQ(spy.count(), 0);

    ProtoTheme other = before;
    // A difference in the trims alone is enough to make another theme.
    other.trims = {0x111111};
    palette.setTheme(other);
    EXPECT_EQ(spy.count(), 1);
    other.text = 0x000000;
    palette.setTheme(other);
    EXPECT_EQ(spy.count(), 2);
    // Without an argument the text colour comes from the shared palette's current theme, so this
    // must run before the restore.
    EXPECT_EQ(PaletteStore::laneTextRGB(), 0x000000u);

    palette.setTheme(before);
    EXPECT_EQ(spy.count(), 3);
}

TEST(DisplayP3, ConvertsToSrgbAndClamps) {
    EXPECT_EQ(displayP3(0x000000), QColor(0, 0, 0));
    EXPECT_EQ(displayP3(0xFFFFFF), QColor(255, 255, 255));
    // P3 red lies outside sRGB: clamped to pure red.
    EXPECT_EQ(displayP3(0xFF0000), QColor(255, 0, 0));
    // A mid P3 orange becomes a more saturated sRGB orange.
    const QColor trim = displayP3(0xCA4E2A);
    // P3 is wider than sRGB, so the same orange needs more red and less green when written in
    // sRGB.
    EXPECT_GT(trim.red(), 0xCA);
    EXPECT_LT(trim.green(), 0x4E);
    EXPECT_NEAR(displayP3(0, 0, 0, 0.5).alphaF(), 0.5, 0.01);
}

} // namespace
} // namespace sorvel::proto
