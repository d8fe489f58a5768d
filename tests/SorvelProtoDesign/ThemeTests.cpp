// The fixed theme tables, their lookup by name, and the lane colours every theme derives.

#include "SorvelProto/Design/Palette.h"
#include "SorvelProto/Design/PaletteStore.h"
#include "SorvelProto/Design/ThemeSet.h"

#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvel::proto;

namespace {

// A new theme has to be counted here in three places: the size of its set and the two totals of
// 74.
TEST(ThemeSets, HoldSeventyFourThemesWithUniqueNamesEachFoundByItsName) {
    // The sizes follow the order of ThemeSets::all(), the same order as the display names checked
    // further down, so moving a set breaks both lists.
    const QList<int> sizes{6, 16, 14, 21, 14, 3};
    QList<int> counted;
    for (ThemeSet set : ThemeSets::all()) counted.append(int(ThemeSets::themes(set).size()));
    EXPECT_EQ(counted, sizes);
    QSet<QString> names;
    for (const ProtoTheme& theme : ThemeSets::allThemes()) {
        names.insert(theme.name);
        const std::optional<ProtoTheme> found = ThemeSets::named(theme.name);
        // Ends the test if the name is not found, because the next line reads the theme out of the
        // optional.
        ASSERT_TRUE(found) << theme.name.toStdString();
        // The whole theme is compared, not just the name, so two different themes under one name
        // would fail for one of them.
        EXPECT_EQ(*found, theme);
        // The top byte must be empty, as the colours are 0xRRGGBB without alpha and are compared
        // with values packed from three channels at the end.
        EXPECT_EQ(theme.bg >> 24, 0u) << "24-bit colours";
    }
    // The set drops duplicates and the list does not, so names are unique only when both counts
    // agree.
    EXPECT_EQ(names.size(), 74);
    EXPECT_EQ(ThemeSets::allThemes().size(), 74);
}

// The lookup does not fold case, trim spaces or match part of a name: "Red" is found, "red" and
// "Red " are not, and an empty name finds nothing.
TEST(ThemeSets, NamesMatchExactlyAndCaseSensitively) {
    struct Case {
        const char* name;
        std::optional<quint32> bg;
    };
    const Case cases[] = {
        {"Red", 0xA42A23},          {"red", std::nullopt},   {"Scarlet Red", 0x9F172D},
        {"SORVEL", std::nullopt},   {"", std::nullopt},      {"Red ", std::nullopt},
        {"Ultra Pink", 0xED0C86},   {"White", 0xFFFFFF},
    };
    for (const Case& c : cases) {
        const std::optional<ProtoTheme> found = ThemeSets::named(QString::fromUtf8(c.name));
        // A missing theme becomes an empty optional, so one comparison covers both a wrong colour
        // and a name that should not be found.
        EXPECT_EQ(found ? std::optional<quint32>(found->bg) : std::nullopt, c.bg) << c.name;
    }
}

// Each set has two names, one for display and one for its case, and both must lead back to the
// same set. The display names are matched with their case, so a lower-case first letter finds
// nothing.
TEST(ThemeSets, SetsGoByDisplayNameAndCarryTheirTrims) {
    QStringList names;
    for (ThemeSet set : ThemeSets::all()) {
        names.append(ThemeSets::displayName(set));
        EXPECT_EQ(ThemeSets::fromDisplayName(ThemeSets::displayName(set)), set);
        EXPECT_EQ(ThemeSets::fromCaseName(ThemeSets::caseName(set)), set);
    }
    EXPECT_EQ(names, (QStringList{"Моно", "Яркие", "Пастельные", "Сдержанные", "Тёмные", "Неон"}));
    EXPECT_EQ(ThemeSets::fromDisplayName(QStringLiteral("моно")), std::nullopt);

    // Only the mono and neon themes carry further trims.
    for (ThemeSet set : ThemeSets::all())
        for (const ProtoTheme& theme : ThemeSets::themes(set))
            EXPECT_EQ(theme.trims.empty(), set != ThemeSet::mono && set != ThemeSet::neon) << theme.name.toStdString();
    // Vectors compare element by element, so the order of the trims is fixed too, not only their
    // values.
    EXPECT_EQ(ThemeSets::named(QStringLiteral("Volcanic Black"))->trims,
              (std::vector<quint32>{0xC04421, 0xA42B37, 0x106CAA, 0x168D76, 0xE75476, 0xE5E5E5}));
    EXPECT_EQ(ThemeSets::named(QStringLiteral("Nova Blue"))->trims, (std::vector<quint32>{0xCEF750, 0x2E05F2, 0xED0C86}));
    // Absent text is its own state, apart from black.
    EXPECT_EQ(ThemeSets::named(QStringLiteral("Hawking Black"))->text, std::nullopt);
    // White states black text outright: an optional holding 0 is not an empty one.
    EXPECT_EQ(ThemeSets::named(QStringLiteral("White"))->text, std::optional<quint32>(0x000000));
    EXPECT_TRUE(PaletteStore::laneIsLight(*ThemeSets::named(QStringLiteral("Nova Blue"))) == false);
    EXPECT_TRUE(PaletteStore::laneIsLight(*ThemeSets::named(QStringLiteral("Warp Yellow"))));
}

// Themes compare by value, so a second lookup of the same name is no change and sends no signal,
// while one trim less is a change.
TEST(Palette, ATableThemeDifferingOnlyInTrimsIsANewTheme) {
    Palette& palette = Palette::shared();
    const ProtoTheme white = *ThemeSets::named(QStringLiteral("White"));
    palette.setTheme(white);
    // The spy is attached after the first setTheme, whose signal depends on what the palette held
    // before and must not be counted.
    QSignalSpy changed(&palette, &Palette::themeChanged);
    palette.setTheme(*ThemeSets::named(QStringLiteral("White")));
    EXPECT_EQ(changed.count(), 0);
    ProtoTheme fewer = white;
    // Needs a theme with at least one trim, since pop_back on an empty vector is undefined.
    fewer.trims.pop_back();
    palette.setTheme(fewer);
    EXPECT_EQ(changed.count(), 1);
    // Returns the shared palette to its starting theme for the tests that follow.
    palette.setTheme(Palette::initialTheme());
}

// The lane's colours through the tone, with saturation and lightness held to 0 … 1.
TEST(PaletteStore, LaneColoursShiftTheBackgroundsToneAndClamp) {
    // The expected values come from adding fixed shifts to the background's tone. The rule turns
    // the hue by 3°, adds 0.08 saturation and takes 0.23 lightness; the hover turns it by 1°,
    // takes 0.06 saturation and adds 0.03 lightness. Black under hover would get saturation -0.06,
    // which is held at 0, so it becomes the grey 0.03.
    struct Case {
        quint32 bg;
        const char* colour;
        Tone::Components expected;
    };
    // White has no saturation and full lightness; black none of either: both clamp.
    const Case cases[] = {
        {0xFFFFFF, "background", {1, 1, 1}},
        {0xFFFFFF, "hover", {1, 1, 1}},
        // HSL(3°, 0.08, 0.77)
        {0xFFFFFF, "rule", {0.7884, 0.75344, 0.7516}},
        {0x000000, "rule", {0, 0, 0}},
        {0x000000, "hover", {0.03, 0.03, 0.03}},
        // Pure red, HSL(0°, 1, 0.5): the rule is HSL(3°, 1, 0.27), the hover HSL(1°, 0.94, 0.53).
        {0xFF0000, "rule", {0.54, 0.027, 0}},
        {0xFF0000, "hover", {0.9718, 0.10293, 0.0882}},
    };
    for (const Case& c : cases) {
        // Text, og and trims are left empty, so only the background can shape the result.
        ProtoTheme theme{QStringLiteral("t"), c.bg, c.bg, {}, {}, {}};
        const QString which = QString::fromUtf8(c.colour);
        // A name other than rule or hover falls through to the plain background.
        const Tone::Components got = which == u"rule"    ? PaletteStore::laneRuleComponents(theme)
                                     : which == u"hover" ? PaletteStore::laneHoverComponents(theme)
                                                         : PaletteStore::laneBackgroundComponents(theme);
        EXPECT_NEAR(got.red, c.expected.red, 1e-4) << std::hex << c.bg << ' ' << c.colour;
        EXPECT_NEAR(got.blue, c.expected.blue, 1e-4) << std::hex << c.bg << ' ' << c.colour;
        EXPECT_NEAR(got.green, c.expected.green, 1e-4) << std::hex << c.bg << ' ' << c.colour;
    }
    // With no shift every table theme comes back as its own colour.
    for (const ProtoTheme& theme : ThemeSets::allThemes()) {
        // Going through HSL and back must lose nothing once rounded: each channel is scaled to 0 …
        // 255 and packed again, and the comparison with the table colour is exact.
        const Tone::Components back = PaletteStore::laneBackgroundComponents(theme);
        EXPECT_EQ(qRound(back.red * 255) << 16 | qRound(back.green * 255) << 8 | qRound(back.blue * 255), int(theme.bg))
            << theme.name.toStdString();
    }
}

} // namespace
