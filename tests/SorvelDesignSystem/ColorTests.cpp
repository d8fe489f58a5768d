/*
 * Checks lenient hex parsing, colour mixing, theme tokens, colour roles, raw theme names and the
 * look of the recording strip's button. Token texts go through colorFromSorvelHex to give the
 * colours some roles are compared with. The current theme is state shared through SorvelColor, so
 * the one test that changes it holds a ThemeGuard. The other tests pass values in and compare what
 * comes back.
 */
#include "SorvelDesignSystem/SorvelColor.h"
#include "SorvelDesignSystem/SorvelRecordingStripRules.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace sorvel::design {
namespace {

// Reads the theme when constructed and puts it back when the scope ends, on an early return too.
// Without it, later tests in the same process would start in the dark theme.
struct ThemeGuard {
    SorvelTheme saved = SorvelColor::currentTheme();
    ~ThemeGuard() { SorvelColor::setCurrentTheme(saved); }
};

TEST(SorvelHex, ParsesLeniently) {
    struct Case {
        QString text;
        QColor expected;
    };
    // Each text is read as one hexadecimal number whose low 24 bits become red, green and blue, so
    // FFF is 0x000FFF and no doubled short form. Marks at either end are dropped, while an inner
    // one ends the number: "#12#34" gives 0x12.
    const Case cases[] = {
        {"#C95E3D", QColor(201, 94, 61)},
        {"C95E3D", QColor(201, 94, 61)},
        {"##C95E3D#", QColor(201, 94, 61)},
        {"#c95e3d", QColor(201, 94, 61)},
        {"#FFF", QColor(0, 15, 255)},         // the number FFF
        {"#80FFFFFF", QColor(255, 255, 255)}, // only the low six digits count
        {"", QColor(0, 0, 0)},
        {"zz", QColor(0, 0, 0)},
        {"  #12", QColor(0, 0, 0)}, // the scan skips blanks, then stops at "#"
        {"  12", QColor(0, 0, 0x12)},
        {"#1A2B3Cxyz", QColor(0x1A, 0x2B, 0x3C)},
        {"#12#34", QColor(0, 0, 0x12)},
    };
    for (const Case& c : cases) {
        const QColor color = colorFromSorvelHex(c.text);
        // QColor::rgb() reports full alpha whatever the colour holds, so alpha needs its own
        // check.
        EXPECT_EQ(color.rgb(), c.expected.rgb()) << c.text.toStdString();
        EXPECT_EQ(color.alpha(), 255) << c.text.toStdString();
    }
}

TEST(SorvelColor, MixClampsItsWeight) {
    struct Case {
        double weight;
        QColor expected;
    };
    // The weight belongs to the first colour. At 0.5 red and blue are each 127.5, expected as 128;
    // weights outside 0 to 1 act like the nearer end.
    const Case cases[] = {{1, QColor(255, 0, 0)},
                          {0, QColor(0, 0, 255)},
                          {1.5, QColor(255, 0, 0)},
                          {-0.3, QColor(0, 0, 255)},
                          {0.5, QColor(128, 0, 128)}};
    for (const Case& c : cases)
        EXPECT_EQ(SorvelColor::colorMix("#FF0000", c.weight, "#0000FF").rgb(), c.expected.rgb()) << c.weight;
}

TEST(SorvelColor, EveryTokenIsAnOpaqueUpperCaseHexText) {
    static const QRegularExpression form(QStringLiteral("^#[0-9A-F]{6}$"));
    for (SorvelTheme theme : allSorvelThemes) {
        const SorvelThemeTokens& t = tokens(theme);
        for (const QString& token : {t.bg, t.bg2, t.surface, t.ink, t.ink2, t.ink3, t.line, t.accent,
                                     t.accent2, t.accent3, t.accent4, t.accent5})
            EXPECT_TRUE(form.match(token).hasMatch())
                << rawValue(theme).toStdString() << " " << token.toStdString();
    }
}

TEST(SorvelColor, RolesFollowTheCurrentTheme) {
    ThemeGuard guard;
    SorvelColor::setCurrentTheme(SorvelTheme::warm);
    EXPECT_EQ(SorvelColor::danger(), SorvelColor::accent());
    const QColor soft = SorvelColor::accentSoft();
    // Red is (0.12 × 201 + 0.88 × 237) / 255 = 0.9125. The tolerance is finer than an 8-bit step:
    // a mix rounded to 233 would be 0.00125 off and fail.
    EXPECT_NEAR(soft.redF(), 0.12 * 201 / 255.0 + 0.88 * 0xED / 255.0, 1e-3);
    EXPECT_NEAR(soft.greenF(), 0.12 * 94 / 255.0 + 0.88 * 0xE6 / 255.0, 1e-3);

    SorvelColor::setCurrentTheme(SorvelTheme::neutral);
    EXPECT_EQ(SorvelColor::accent(), SorvelColor::ink());
    EXPECT_EQ(SorvelColor::danger(), SorvelColor::ink());

    SorvelColor::setCurrentTheme(SorvelTheme::dark);
    EXPECT_EQ(SorvelColor::ink2(), colorFromSorvelHex(tokens(SorvelTheme::warm).ink3));
    EXPECT_NE(SorvelColor::bg(), colorFromSorvelHex(tokens(SorvelTheme::warm).bg));
}

TEST(SorvelTheme, RawValuesAreCaseSensitive) {
    EXPECT_EQ(sorvelThemeFromRaw("dark"), SorvelTheme::dark);
    EXPECT_EQ(sorvelThemeFromRaw("neutral"), SorvelTheme::neutral);
    EXPECT_EQ(sorvelThemeFromRaw("Dark"), std::nullopt);
    EXPECT_EQ(sorvelThemeFromRaw(""), std::nullopt);
    for (SorvelTheme theme : allSorvelThemes)
        EXPECT_EQ(sorvelThemeFromRaw(rawValue(theme)), theme);
}

TEST(RecordingStripRules, AnIdleButtonIgnoresItsTone) {
    using R = SorvelRecordingStripRules;
    struct Case {
        QString tone;
        bool enabled, busy, active;
        R::Look look;
        double opacity;
    };
    // One true flag is enough for the tone's own look at full opacity, even when enabled is false;
    // only with all three false does the tone stop counting.
    const Case cases[] = {
        {"accent", false, false, false, R::Idle, 0.54},     {"ink", false, false, false, R::Idle, 0.54},
        {"accent", true, false, false, R::Accent, 1},       {"ink", false, true, false, R::Ink, 1},
        {"secondary", false, false, true, R::Secondary, 1}, {"accent", false, true, true, R::Accent, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(R::look(c.tone, c.enabled, c.busy, c.active), c.look) << c.tone.toStdString();
        EXPECT_DOUBLE_EQ(R::opacity(c.enabled, c.busy, c.active), c.opacity);
    }
    EXPECT_FALSE(R::acceptsPress(false)); // busy but disabled ignores presses
    EXPECT_TRUE(R::showsRing(true, false));
    EXPECT_FALSE(R::showsRing(true, true));
    EXPECT_FALSE(R::showsRing(false, false));
}

} // namespace
} // namespace sorvel::design
