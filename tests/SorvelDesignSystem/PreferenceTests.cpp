/*
 * Checks that the theme and font choices are kept in settings as exact raw strings and that
 * anything else loads as a default. The tests touch the same suite from two sides, directly as
 * QSettings and through a store, so both the saved text and its reading are pinned. A store given
 * a settings object stays within it, while a default-built theme store opens the shared appearance
 * suite and may first copy a legacy value there from the standard settings. That copy happens
 * during construction, so both places must be filled before the store is built.
 */
#include "SorvelDesignSystem/SorvelFontPreferenceStore.h"
#include "SorvelDesignSystem/SorvelThemePreferenceStore.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace sorvel::design {
namespace {

using PreferenceStores = test::HomeTest;

std::shared_ptr<QSettings> suite(const QString& name) {
    return UserDefaults::suite(name);
}

TEST_F(PreferenceStores, ThemeLoadsOnlyExactRawValues) {
    struct Case {
        QVariant stored;
        SorvelTheme loaded;
    };
    // The match is whole and case-sensitive: "dark" loads as dark, but "Dark", the unknown "blue",
    // the number 3 and a missing key fall back to warm.
    const Case cases[] = {{QVariant(), SorvelTheme::warm}, {"neutral", SorvelTheme::neutral},
                          {"dark", SorvelTheme::dark},     {"Dark", SorvelTheme::warm},
                          {"warm", SorvelTheme::warm},     {"blue", SorvelTheme::warm},
                          {QVariant(3), SorvelTheme::warm}};
    auto defaults = suite("test.theme");
    // One store serves every case, so load() has to read the settings anew each time instead of
    // keeping what it found when built.
    SorvelThemePreferenceStore store(defaults);
    for (const Case& c : cases) {
        if (c.stored.isValid())
            defaults->setValue(SorvelThemePreferenceStore::defaultsKey, c.stored);
        else
            defaults->remove(SorvelThemePreferenceStore::defaultsKey);
        EXPECT_EQ(store.load(), c.loaded) << c.stored.toString().toStdString();
    }
}

TEST_F(PreferenceStores, ThemeSavesAndResets) {
    SorvelThemePreferenceStore store(suite("test.theme"));
    store.save(SorvelTheme::dark);
    EXPECT_EQ(suite("test.theme")->value(SorvelThemePreferenceStore::defaultsKey).toString(), "dark");
    EXPECT_EQ(SorvelThemePreferenceStore(suite("test.theme")).load(), SorvelTheme::dark);
    // Reset removes the key instead of writing "warm", so later loads take the path of a user who
    // never chose.
    store.reset();
    EXPECT_FALSE(suite("test.theme")->contains(SorvelThemePreferenceStore::defaultsKey));
}

TEST_F(PreferenceStores, TheAppearanceSuiteTakesOverAValidLegacyValue) {
    struct Case {
        QVariant legacy;
        QVariant already;
        QVariant expected;
    };
    const Case cases[] = {
        {"dark", QVariant(), "dark"},
        {"blue", QVariant(), QVariant()}, // unrecognised: not copied
        {QVariant(), QVariant(), QVariant()},
        {"dark", "nonsense", "nonsense"}, // any text already there wins
    };
    for (const Case& c : cases) {
        // A fresh home for each case, or the value copied in the first case would count as already
        // present in the next.
        test::TestHome home;
        auto standard = UserDefaults::standard();
        if (c.legacy.isValid()) standard->setValue(SorvelThemePreferenceStore::defaultsKey, c.legacy);
        standard->sync();
        if (c.already.isValid())
            suite(SorvelThemePreferenceStore::suiteName)
                ->setValue(SorvelThemePreferenceStore::defaultsKey, c.already);

        SorvelThemePreferenceStore store;
        // An invalid QVariant stands for an absent key, so the "blue" case proves that nothing was
        // written, not even a default.
        EXPECT_EQ(
            suite(SorvelThemePreferenceStore::suiteName)->value(SorvelThemePreferenceStore::defaultsKey),
            c.expected)
            << c.legacy.toString().toStdString();
        // The legacy value is copied, not moved.
        EXPECT_EQ(UserDefaults::standard()->value(SorvelThemePreferenceStore::defaultsKey), c.legacy);
    }
}

TEST_F(PreferenceStores, AnExplicitDefaultsObjectNeverMigrates) {
    auto standard = UserDefaults::standard();
    standard->setValue(SorvelThemePreferenceStore::defaultsKey, "dark");
    standard->sync();
    auto own = suite("test.explicit");
    SorvelThemePreferenceStore store(own);
    EXPECT_FALSE(own->contains(SorvelThemePreferenceStore::defaultsKey));
    EXPECT_EQ(store.load(), SorvelTheme::warm);
}

TEST_F(PreferenceStores, FontChoiceLoadsOnlyExactRawValues) {
    auto defaults = suite("test.fonts");
    SorvelFontPreferenceStore store(defaults);
    EXPECT_EQ(store.load(), SorvelFontChoice::serif);
    defaults->setValue(SorvelFontPreferenceStore::defaultsKey, "Sans");
    EXPECT_EQ(store.load(), SorvelFontChoice::serif);
    store.save(SorvelFontChoice::sans);
    EXPECT_EQ(SorvelFontPreferenceStore(suite("test.fonts")).load(), SorvelFontChoice::sans);
    store.reset();
    EXPECT_EQ(store.load(), SorvelFontChoice::serif);
}

TEST_F(PreferenceStores, BothStoresShareTheFlavourIndependentSuite) {
    EXPECT_EQ(SorvelFontPreferenceStore::suiteName, SorvelThemePreferenceStore::suiteName);
    SorvelFontPreferenceStore().save(SorvelFontChoice::sans);
    SorvelThemePreferenceStore().save(SorvelTheme::neutral);
    // Suite and keys are spelled out here because renaming a constant would orphan preferences
    // already saved.
    auto appearance = suite("company.dumo.sorvel.appearance");
    EXPECT_EQ(appearance->value("sorvel.appearance.fonts").toString(), "sans");
    EXPECT_EQ(appearance->value("sorvel.appearance.theme").toString(), "neutral");
}

} // namespace
} // namespace sorvel::design
