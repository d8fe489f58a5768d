/*
 * Checks how a weight and a font choice become a face name, how that name becomes a usable font,
 * and how the bundled files get registered. The naming and density tests compare plain values,
 * while the others depend on the fonts Qt knows in the running process. Registration changes that
 * process-wide set and cannot be repeated from scratch, so its test goes through partial and full
 * registration in a fixed order, in a process of its own. The Cyrillic test also needs system
 * fonts, and registers the bundled ones only before its last check.
 */
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelDesignSystem/SorvelSpacing.h"
#include "SorvelDesignSystem/SorvelTypography.h"
#include "support/BuildTree.h"
#include "support/OwnProcess.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sorvel::design {
namespace {

QString builtFonts() {
    return test::buildDirectory() + QStringLiteral("/share/sorvel/Fonts");
}

TEST(Typography, FaceNamesByWeight) {
    using namespace SorvelTypography;
    EXPECT_EQ(bodyFontNameFor(QFont::Normal), "InstrumentSans-Regular");
    EXPECT_EQ(bodyFontNameFor(QFont::Medium), "InstrumentSans-Medium");
    EXPECT_EQ(bodyFontNameFor(QFont::DemiBold), "InstrumentSans-SemiBold");
    EXPECT_EQ(bodyFontNameFor(QFont::Bold), "InstrumentSans-SemiBold");
}

TEST(Typography, DisplayResolutionFollowsTheChoice) {
    using namespace SorvelTypography;
    // The serif choice carries two fallback names and a false flag, the sans choice no fallbacks
    // and a true one. The comparison covers all three fields, so a change in the order of the
    // fallbacks fails too.
    EXPECT_EQ(displayResolution(QFont::Normal, SorvelFontChoice::serif),
              (SorvelFontResolution{"InstrumentSerif-Regular", {"Cormorant Garamond", "Georgia"}, false}));
    EXPECT_EQ(displayResolution(QFont::Normal, SorvelFontChoice::sans),
              (SorvelFontResolution{"InstrumentSans-Regular", {}, true}));
    EXPECT_EQ(displayItalicResolution(SorvelFontChoice::serif),
              (SorvelFontResolution{
                  "InstrumentSerif-Italic", {"Cormorant Garamond Italic", "Georgia-Italic"}, false}));
    EXPECT_EQ(displayItalicResolution(SorvelFontChoice::sans),
              (SorvelFontResolution{"InstrumentSans-Italic", {}, true}));
}

TEST(Typography, ResolvedFontTakesTheFirstKnownName) {
    using namespace SorvelTypography;
    // The first two names are unknown, so the search must go on through the list to its last
    // entry, which has to be installed on the machine. When no name is known the result is
    // nullopt, not a substitute font picked by Qt.
    const auto fallback = resolvedFont({"Nowhere-Regular", {"Nor Here", "DejaVu Sans"}, false}, 12);
    ASSERT_TRUE(fallback.has_value());
    EXPECT_EQ(fallback->family(), "DejaVu Sans");
    EXPECT_FALSE(resolvedFont({"Nowhere-Regular", {"Nor Here"}, true}, 12).has_value());
}

TEST(Spacing, TokensComeFromTheComfortableDensity) {
    EXPECT_EQ(SorvelSpacing::pad, densityTokens(SorvelDensity::comfortable).pad);
    EXPECT_EQ(SorvelSpacing::row, densityTokens(SorvelDensity::comfortable).row);
    EXPECT_NE(densityTokens(SorvelDensity::compact), densityTokens(SorvelDensity::comfortable));
    EXPECT_EQ(sorvelDensityFromRaw("compact"), SorvelDensity::compact);
    EXPECT_EQ(sorvelDensityFromRaw("Compact"), std::nullopt);
}

// Registration is once per process, so the whole story is one test: a missing file first, then all.
TEST(FontRegistry, RegistersTheBundledFacesOnce) {
    // The faces are registered once per process.
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    ASSERT_TRUE(QFile::exists(builtFonts() + "/InstrumentSans-Regular.ttf")) << "run scripts/bootstrap";
    QTemporaryDir partial;
    // Only the first five names are copied, so the test relies on the serif italic being the one
    // name after them. Reordering the bundled list changes which file is reported missing.
    const QStringList names = SorvelFontRegistry::bundledFontFileNames();
    for (const QString& name : names.mid(0, 5))
        ASSERT_TRUE(QFile::copy(builtFonts() + "/" + name + ".ttf", partial.path() + "/" + name + ".ttf"));

    // The second attempt must report the same single failure: an incomplete registration is tried
    // again, and the five faces already loaded are not reported as errors.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto failures = SorvelFontRegistry::registerBundledFonts(partial.path());
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].description(), "InstrumentSerif-Italic.ttf: missing bundled font resource");
    }
    EXPECT_TRUE(QFontDatabase::families().contains("Instrument Sans"));
    // The upright serif face was among the copied files, so the family may exist by now; only its
    // italic style must be absent.
    EXPECT_FALSE(QFontDatabase::hasFamily("Instrument Serif") &&
                 QFontDatabase::styles("Instrument Serif").contains("Italic"));

    EXPECT_TRUE(SorvelFontRegistry::registerBundledFonts(builtFonts()).empty());
    // The partial folder still lacks the italic, so an empty result shows that the folder is no
    // longer looked at after one complete registration.
    EXPECT_TRUE(SorvelFontRegistry::registerBundledFonts(partial.path()).empty()); // done: nothing is touched
    EXPECT_TRUE(QFontDatabase::styles("Instrument Serif").contains("Italic"));

    // Each weight lands on its own face; bold shares semibold's.
    EXPECT_EQ(QFontInfo(SorvelTypography::body(13, QFont::Bold)).styleName(), "SemiBold");
    // QFontInfo describes the font Qt matched, not the one requested, so a face that failed to
    // load would show up here as another style name.
    EXPECT_EQ(QFontInfo(SorvelTypography::body(13, QFont::Medium)).styleName(), "Medium");
    EXPECT_EQ(QFontInfo(SorvelTypography::display(40, QFont::Normal, SorvelFontChoice::serif)).family(),
              "Instrument Serif");
    EXPECT_EQ(QFontInfo(SorvelTypography::displayItalic(20)).styleName(), "Italic");
}

TEST(FontRegistry, RussianTextFallsBackToAPackagedCyrillicFace) {
    const QString sans = SorvelFontRegistry::cyrillicSansFamily();
    const QString serif = SorvelFontRegistry::cyrillicSerifFamily();
    EXPECT_EQ(sans, "PT Sans") << "fonts-paratype is not installed";
    EXPECT_EQ(serif, "PT Serif");
    EXPECT_TRUE(QFontDatabase::writingSystems(sans).contains(QFontDatabase::Cyrillic));
    EXPECT_TRUE(QFontDatabase::writingSystems(serif).contains(QFontDatabase::Cyrillic));
    // The Cyrillic family has to come last: Latin letters are then taken from the families before
    // it, and only characters those lack fall through to it.
    EXPECT_EQ(SorvelTypography::body(15).families().last(), sans);
    EXPECT_EQ(SorvelTypography::display(30, QFont::Normal, SorvelFontChoice::serif).families().last(), serif);
    // The bundled faces have no Cyrillic letters at all, which is why the cascade ends as it does.
    SorvelFontRegistry::registerBundledFonts(builtFonts());
    const QRawFont instrument = QRawFont::fromFont(SorvelTypography::faceFont("InstrumentSans-Regular", 15));
    // If Qt matched some other family, its letters would say nothing about the bundled face, so
    // the check is skipped.
    if (instrument.familyName() == "Instrument Sans") {
        EXPECT_FALSE(instrument.supportsCharacter(QChar(u'Ж')));
    }
}

} // namespace
} // namespace sorvel::design
