/*
 * Holds the built-in colour themes as literal tables and answers lookups by set, by set name and
 * by theme name. table() builds one set's list, themes() keeps the built lists for the life of the
 * process, and allThemes() joins them into one list that named() searches. The lookups from text
 * to set walk all() and compare against the forward functions, so each pair shares a single
 * switch. A new set therefore needs its enumerator, its entry in all(), a case in each of the
 * three switches and a place in the array in themes().
 */
#include "SorvelProto/Design/ThemeSet.h"

namespace sorvel::proto::ThemeSets {

namespace {

// Each row fills ProtoTheme by position: name, bg, trim, text, og, trims. Reordering or inserting
// fields there would silently shift the colours here. An empty pair of braces leaves text or og
// without a value, which differs from 0x000000, a black that is set; for trims it means an empty
// list. Every call builds a new list, so readers go through themes() instead.
QList<ProtoTheme> table(ThemeSet set) {
    switch (set) {
    case ThemeSet::mono:
        // All six share one trim and the same first four trims; Volcanic Black adds two more. The
        // three lightest backgrounds set a black text and Volcanic Black a white one, while Steel
        // Grey and Hawking Black leave it unset.
        return {
            {QStringLiteral("White"), 0xFFFFFF, 0xBE9531, 0x000000, {}, {0xC04421, 0xA42B37, 0x106CAA, 0x168D76}},
            {QStringLiteral("Polar White"), 0xD2D2D2, 0xBE9531, 0x000000, {}, {0xC04421, 0xA42B37, 0x106CAA, 0x168D76}},
            {QStringLiteral("Corellian Grey"), 0xA2A1A1, 0xBE9531, 0x000000, {}, {0xC04421, 0xA42B37, 0x106CAA, 0x168D76}},
            {QStringLiteral("Steel Grey"), 0x707070, 0xBE9531, {}, {}, {0xC04421, 0xA42B37, 0x106CAA, 0x168D76}},
            {QStringLiteral("Hawking Black"), 0x000000, 0xBE9531, {}, {}, {0xC04421, 0xA42B37, 0x106CAA, 0x168D76}},
            {QStringLiteral("Volcanic Black"), 0x1A1A1A, 0xBE9531, 0xFFFFFF, {}, {0xC04421, 0xA42B37, 0x106CAA, 0x168D76, 0xE75476, 0xE5E5E5}},
        };
    case ThemeSet::bright:
        // No row sets a text colour or trims. The trim repeats the background except in Sky Blue
        // and Kiwi Green, and Sky Blue alone has no og.
        return {
            {QStringLiteral("Brilliant Violet"), 0x473A96, 0x473A96, {}, 0x463D94, {}},
            {QStringLiteral("Royal Blue"), 0x195599, 0x195599, {}, 0x2B5598, {}},
            {QStringLiteral("Antwerp Blue"), 0x106CAA, 0x106CAA, {}, 0x3772B3, {}},
            {QStringLiteral("Sky Blue"), 0x4D98BE, 0x52A2CA, {}, {}, {}},
            {QStringLiteral("Underwater Blue"), 0x1D929D, 0x1D929D, {}, 0x46929E, {}},
            {QStringLiteral("Bonobo Green"), 0x168D75, 0x168D75, {}, 0x499880, {}},
            {QStringLiteral("Oxide Green"), 0x1E8257, 0x1E8257, {}, 0x3F845C, {}},
            {QStringLiteral("Kiwi Green"), 0x799031, 0x8EA83A, {}, 0x80943D, {}},
            {QStringLiteral("Sunflower Yellow"), 0xBE9531, 0xBE9531, {}, 0xC6A049, {}},
            {QStringLiteral("Orange Yellow"), 0xD7852A, 0xD7852A, {}, 0xDA9242, {}},
            {QStringLiteral("Cadmium Orange"), 0xC74520, 0xC74520, {}, 0xC94F2B, {}},
            {QStringLiteral("Red"), 0xA42A23, 0xA42A23, {}, 0xAB3128, {}},
            {QStringLiteral("Scarlet Red"), 0x9F172D, 0x9F172D, {}, 0x942631, {}},
            {QStringLiteral("Fluorescent Pink"), 0xB9254F, 0xB9254F, {}, 0xB32D52, {}},
            {QStringLiteral("Wednesday Pink"), 0xAB5A9D, 0xAB5A9D, {}, 0xB062A4, {}},
            {QStringLiteral("Mauve Purple"), 0x8D2B6F, 0x8D2B6F, {}, 0x8F3375, {}},
        };
    case ThemeSet::pastel:
        // Every row sets its text to black explicitly, and none has an og or trims.
        return {
            {QStringLiteral("Lilac Violet"), 0x9493C3, 0xA1A0D8, 0x000000, {}, {}},
            {QStringLiteral("Tropical Blue"), 0x70AED3, 0x70AED3, 0x000000, {}, {}},
            {QStringLiteral("Voyager Blue"), 0x7AC4D3, 0x7AC4D3, 0x000000, {}, {}},
            {QStringLiteral("Pale Turquoise Blue"), 0x99C6D4, 0x8ECCDC, 0x000000, {}, {}},
            {QStringLiteral("Cirrus Blue Grey"), 0xA3B9BF, 0xA3B9BF, 0x000000, {}, {}},
            {QStringLiteral("Tea Green"), 0x89B9AB, 0x91C4B5, 0x000000, {}, {}},
            {QStringLiteral("Citrus Yellow"), 0xDACD8E, 0xDCCF78, 0x000000, {}, {}},
            {QStringLiteral("Solar Yellow"), 0xE4BF81, 0xE4BF81, 0x000000, {}, {}},
            {QStringLiteral("Fawn Grey"), 0xC7C2AC, 0xC7C2AC, 0x000000, {}, {}},
            {QStringLiteral("Pale Gold Yellow"), 0xD5BC98, 0xE0C795, 0x000000, {}, {}},
            {QStringLiteral("Peach Orange"), 0xFBAD9F, 0xFBA592, 0x000000, {}, {}},
            {QStringLiteral("Pastel Red"), 0xE9B9AA, 0xE9B9AA, 0x000000, {}, {}},
            {QStringLiteral("Flamingo Pink"), 0xE7AED1, 0xE7AED1, 0x000000, {}, {}},
            {QStringLiteral("Pale Grape Purple"), 0xB488B0, 0xC088BC, 0x000000, {}, {}},
        };
    case ThemeSet::muted:
        // The trim differs from the background in every row, and no row sets a text colour. Only
        // Seaweed Green, Bonobo Grey, Kraft Brown and Peach Blossom Pink carry an og.
        return {
            {QStringLiteral("Washed Indigo"), 0x4F4A6E, 0x5E5297, {}, {}, {}},
            {QStringLiteral("Azimuth Blue"), 0x2C4772, 0x3465B0, {}, {}, {}},
            {QStringLiteral("Steel Blue"), 0x426185, 0x4170A3, {}, {}, {}},
            {QStringLiteral("Arctic Blue"), 0x556A80, 0x5288BB, {}, {}, {}},
            {QStringLiteral("Summer Blue"), 0x4F7E93, 0x629DB8, {}, {}, {}},
            {QStringLiteral("Seaweed Green"), 0x548284, 0x67A2A5, {}, 0x608486, {}},
            {QStringLiteral("Pistachio Green"), 0x637F59, 0x80A474, {}, {}, {}},
            {QStringLiteral("Bonobo Grey"), 0x334E55, 0x79A0AC, {}, 0x2A444A, {}},
            {QStringLiteral("Mint Green"), 0x41644F, 0x558C67, {}, {}, {}},
            {QStringLiteral("Eucalyptus Green"), 0x666D4C, 0x92A063, {}, {}, {}},
            {QStringLiteral("Pebble Grey"), 0x919086, 0xBEBDB1, {}, {}, {}},
            {QStringLiteral("Espresso Brown"), 0x7F765D, 0xB0A177, {}, {}, {}},
            {QStringLiteral("Kraft Brown"), 0xAC8C65, 0xBC9970, {}, 0xA68D6A, {}},
            {QStringLiteral("Autumnal Orange"), 0x8A4032, 0xB04A36, {}, {}, {}},
            {QStringLiteral("Brick Red"), 0x74302E, 0xA24341, {}, {}, {}},
            {QStringLiteral("Shiraz Red"), 0x5B242D, 0x802A39, {}, {}, {}},
            {QStringLiteral("Dusty Pink"), 0x774755, 0xB36B81, {}, {}, {}},
            {QStringLiteral("Peach Blossom Pink"), 0x945971, 0xC37797, {}, 0x8E646A, {}},
            {QStringLiteral("Pale Lavender Pink"), 0x8B7285, 0xBB91B6, {}, {}, {}},
            {QStringLiteral("Muted Mauve"), 0x68445D, 0x975A85, {}, {}, {}},
            {QStringLiteral("Horizon Grey"), 0x67606D, 0x8F8598, {}, {}, {}},
        };
    case ThemeSet::dark:
        // Amber Orange is the one row here with a text colour, white; none has an og or trims.
        return {
            {QStringLiteral("Dark Indigo"), 0x201237, 0x492A81, {}, {}, {}},
            {QStringLiteral("Midnight Blue"), 0x10183A, 0x203076, {}, {}, {}},
            {QStringLiteral("Sapphire Blue"), 0x12244A, 0x1C3976, {}, {}, {}},
            {QStringLiteral("Kingfisher Blue"), 0x00364B, 0x00597C, {}, {}, {}},
            {QStringLiteral("Pine Grey"), 0x11232E, 0x324E61, {}, {}, {}},
            {QStringLiteral("Lotus Green"), 0x112D20, 0x225940, {}, {}, {}},
            {QStringLiteral("Forest Green"), 0x1F350A, 0x3E6915, {}, {}, {}},
            {QStringLiteral("Mustard Yellow"), 0x80651F, 0xA17203, {}, {}, {}},
            {QStringLiteral("Amber Orange"), 0x572514, 0xC74520, 0xFFFFFF, {}, {}},
            {QStringLiteral("Crimson Red"), 0x530A05, 0x821009, {}, {}, {}},
            {QStringLiteral("Burgundy Red"), 0x450C1C, 0x861631, {}, {}, {}},
            {QStringLiteral("Plum Purple"), 0x41142F, 0x712352, {}, {}, {}},
            {QStringLiteral("Deep Purple"), 0x391433, 0x702765, {}, {}, {}},
            {QStringLiteral("Luna Black"), 0x181C22, 0x4D5A6D, {}, {}, {}},
        };
    case ThemeSet::neon:
        // The three rows share one list of trims, which is made of their own three backgrounds, so
        // a changed background has to be changed in each list too.
        return {
            {QStringLiteral("Warp Yellow"), 0xCEF750, 0xFFFFFF, 0x000000, {}, {0xCEF750, 0x2E05F2, 0xED0C86}},
            {QStringLiteral("Nova Blue"), 0x2E05F2, 0xFFFFFF, 0xFFFFFF, {}, {0xCEF750, 0x2E05F2, 0xED0C86}},
            {QStringLiteral("Ultra Pink"), 0xED0C86, 0xFFFFFF, 0x000000, {}, {0xCEF750, 0x2E05F2, 0xED0C86}},
        };
    }
    // Reached only by a value that is no enumerator. With no default label above, compilers can
    // warn when a new set lacks its case.
    return {};
}

} // namespace

const QList<ThemeSet>& all() {
    // This order decides the order of allThemes() and so which theme named() finds first. A set
    // left out here could not be found by either of its names, nor its themes by theirs.
    static const QList<ThemeSet> sets{ThemeSet::mono,  ThemeSet::bright, ThemeSet::pastel,
                                      ThemeSet::muted, ThemeSet::dark,   ThemeSet::neon};
    return sets;
}

// These words are also the keys that fromDisplayName() compares with, so rewording one changes
// which text is accepted there.
QString displayName(ThemeSet set) {
    switch (set) {
    case ThemeSet::mono: return QStringLiteral("Моно");
    case ThemeSet::bright: return QStringLiteral("Яркие");
    case ThemeSet::pastel: return QStringLiteral("Пастельные");
    case ThemeSet::muted: return QStringLiteral("Сдержанные");
    case ThemeSet::dark: return QStringLiteral("Тёмные");
    case ThemeSet::neon: return QStringLiteral("Неон");
    }
    return {};
}

// The comparison is exact, so a difference in letter case gives none, and so does a case name such
// as "mono". Empty text matches nothing, because each set has a word.
std::optional<ThemeSet> fromDisplayName(const QString& name) {
    for (ThemeSet set : all())
        if (displayName(set) == name) return set;
    return std::nullopt;
}

// Kept apart from the display names, so those can be reworded without touching the names used in
// QML.
QString caseName(ThemeSet set) {
    switch (set) {
    case ThemeSet::mono: return QStringLiteral("mono");
    case ThemeSet::bright: return QStringLiteral("bright");
    case ThemeSet::pastel: return QStringLiteral("pastel");
    case ThemeSet::muted: return QStringLiteral("muted");
    case ThemeSet::dark: return QStringLiteral("dark");
    case ThemeSet::neon: return QStringLiteral("neon");
    }
    return {};
}

// Accepts the case names only: "dark" gives the dark set, while "Dark" or a display name gives
// none.
std::optional<ThemeSet> fromCaseName(const QString& name) {
    for (ThemeSet set : all())
        if (caseName(set) == name) return set;
    return std::nullopt;
}

const QList<ProtoTheme>& themes(ThemeSet set) {
    // Built once per set; function-local statics are thread-safe to initialise.
    static const QList<ProtoTheme> sets[] = {table(ThemeSet::mono),  table(ThemeSet::bright), table(ThemeSet::pastel),
                                             table(ThemeSet::muted), table(ThemeSet::dark),   table(ThemeSet::neon)};
    // The enumerators count from 0 without gaps and the array follows their order, so dark, which
    // is 4, picks the fifth list. Inserting or moving an enumerator means doing the same in the
    // array. The argument must be one of the six enumerators, as the index is not checked.
    return sets[int(set)];
}

const QList<ProtoTheme>& allThemes() {
    // Joined on the first call and kept. With 6 mono and 16 bright themes ahead of it, the first
    // pastel theme sits at index 22. The entries are copies: equal to those in themes(), but at
    // other addresses.
    static const QList<ProtoTheme> joined = [] {
        QList<ProtoTheme> result;
        for (ThemeSet set : all()) result.append(themes(set));
        return result;
    }();
    return joined;
}

// A linear search through the joined list that returns a copy. A theme added under a name already
// in use would never be found here, since the earlier one wins.
std::optional<ProtoTheme> named(const QString& name) {
    for (const ProtoTheme& theme : allThemes())
        if (theme.name == name) return theme;
    return std::nullopt;
}

} // namespace sorvel::proto::ThemeSets
