/*
 * Feeds app info maps, icon colours and small images straight to the functions under test and
 * checks what they return, with no application process started. The info map tests are tables of
 * input and expected result, where an empty failure means the input is accepted. The drawing tests
 * read single pixels of a rendered icon, and the tint tests use flat or half-and-half images with
 * a known answer. Order matters only for the tints: a colour found for an identifier is remembered
 * between calls, so the lookup without an icon has to follow the one that found it.
 */
#include "Services/AppIcon.h"
#include "Services/AppTint.h"
#include "Services/BackendAddress.h"
#include "Shell/BuildIntegrity.h"
#include "Services/ProtoAppVersion.h"

#include <gtest/gtest.h>

using namespace sorvel::proto;

namespace {

// The identifier is an accepted one, so the address alone decides the outcome. Taking a QVariant
// lets a test pass a number where a string belongs.
QVariantMap withAddress(const QVariant& address) {
    return {{"CFBundleIdentifier", "company.dumo.sorvel"}, {"SorvelAPIBaseURL", address}};
}

TEST(BackendAddressTest, OnlyTheSecureSchemeAHostAndTheApiPathPass) {
    using F = BackendAddress::Failure;
    // Near misses matter here: an upper-case host passes but an upper-case scheme does not, and a
    // bare ":", "@", "?" or "#" is refused even with nothing after or before it.
    const struct {
        const char* address;
        std::optional<F> failure;
    } cases[] = {
        {"https://api.sorvel.ru/v4/api", std::nullopt},
        {"https://API.Sorvel.ru/v4/api", std::nullopt},
        {"https://api.sorvel.ru/v4/api/", F::invalid},
        {"HTTPS://api.sorvel.ru/v4/api", F::invalid},
        {"https://api.sorvel.ru:443/v4/api", F::invalid},
        {"https://api.sorvel.ru:/v4/api", F::invalid},
        {"https://user@api.sorvel.ru/v4/api", F::invalid},
        {"https://user:pw@api.sorvel.ru/v4/api", F::invalid},
        {"https://@api.sorvel.ru/v4/api", F::invalid},
        {"https://api.sorvel.ru/v4/api?", F::invalid},
        {"https://api.sorvel.ru/v4/api?x=1", F::invalid},
        {"https://api.sorvel.ru/v4/api#", F::invalid},
        {"http://api.sorvel.ru/v4/api", F::invalid},
        {"https:///v4/api", F::invalid},
        {"https://api.sorvel.ru/V4/api", F::invalid},
        {"https://api.sorvel.ru/x/v4/api", F::invalid},
        {" https://api.sorvel.ru/v4/api", F::invalid},
        {"https://api.sorvel.ru/v4/api ", F::invalid},
        {"https://api sorvel.ru/v4/api", F::invalid},
        {"", F::invalid},
        {"https:api.sorvel.ru/v4/api", F::invalid},
        {"http://localhost:8080/v4/api", F::invalid},
        {"http://127.0.0.1/v4/api", F::invalid},
        // Loopback server doubles pass in test builds only.
        {"http://127.0.0.1:8080/v4/api",
#ifdef SORVEL_TEST_SERVER
         std::nullopt
#else
         F::invalid
#endif
        },
    };
    for (const auto& c : cases) {
        const auto result = BackendAddress::resolve(withAddress(QString::fromUtf8(c.address)));
        // The alternative is asserted first because std::get throws when the variant holds the
        // other one.
        if (c.failure) {
            ASSERT_TRUE(std::holds_alternative<F>(result)) << c.address;
            EXPECT_EQ(std::get<F>(result), *c.failure) << c.address;
        } else {
            ASSERT_TRUE(std::holds_alternative<QUrl>(result)) << c.address;
            // QUrl lowercases the host on both sides, so for API.Sorvel.ru this does not show
            // which letter case the result keeps.
            EXPECT_EQ(std::get<QUrl>(result), QUrl(QString::fromUtf8(c.address)));
        }
    }
    // An absent key is missing, while a key holding the wrong type is invalid.
    EXPECT_EQ(std::get<F>(BackendAddress::resolve({})), F::missing);
    EXPECT_EQ(std::get<F>(BackendAddress::resolve(withAddress(42))), F::invalid);
}

TEST(BuildIntegrityTest, IdentifierIsCheckedBeforeTheAddress) {
    using F = BuildIntegrity::Failure;
    // The company.dumo.other row also lacks an address, so getting unknownIdentifier rather than
    // addressMissing is what proves the order of the checks.
    const struct {
        QVariantMap info;
        std::optional<F> failure;
    } cases[] = {
        {{{"CFBundleIdentifier", "company.dumo.sorvel.beta"}, {"SorvelAPIBaseURL", "https://h.ru/v4/api"}},
         std::nullopt},
        {{{"CFBundleIdentifier", "company.dumo.other"}}, F::unknownIdentifier},
        {{{"CFBundleIdentifier", 5}, {"SorvelAPIBaseURL", "https://h.ru/v4/api"}}, F::unknownIdentifier},
        {{{"SorvelAPIBaseURL", "https://h.ru/v4/api"}}, F::unknownIdentifier},
        {{{"CFBundleIdentifier", "company.dumo.sorvel"}}, F::addressMissing},
        {{{"CFBundleIdentifier", "company.dumo.sorvel"}, {"SorvelAPIBaseURL", "http://h.ru/v4/api"}},
         F::addressInvalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildIntegrity::check(c.info), c.failure);
    EXPECT_EQ(BuildIntegrity::reasonText(F::unknownIdentifier),
              "В приложении неизвестный идентификатор сборки. Установи SORVEL заново.");
    EXPECT_EQ(BuildIntegrity::reasonText(F::addressInvalid),
              "В приложении не указан адрес сервера. Установи SORVEL заново.");
}

TEST(ProtoAppVersionTest, LineTable) {
    // A version must be three plain numbers without leading zeros; otherwise the line falls back
    // to 0.0.0 and dev, even on the stable channel: "2.0", "12", "stable" gives "0.0.0 dev ·
    // сборка 12". A build that is zero, negative, padded or too large counts as having no number,
    // though "+7" reads as 7. Channel names are case-sensitive, and stable is left unprinted.
    const struct {
        std::optional<QString> version, build, channel;
        const char* line;
    } cases[] = {
        {"1.4.0", "57", "stable", "1.4.0 · сборка 57"},
        {"1.4.0", "57", "beta", "1.4.0 beta · сборка 57"},
        {"1.4.0", std::nullopt, "dev", "1.4.0 dev · сборка без номера"},
        {"2.0", "12", "stable", "0.0.0 dev · сборка 12"},
        {"1.0.12", "0", "stable", "1.0.12 · сборка без номера"},
        {"1.0.12", "abc", "stable", "1.0.12 · сборка без номера"},
        {"1.0.12", "+7", "stable", "1.0.12 · сборка 7"},
        {"1.0.12", "-7", "stable", "1.0.12 · сборка без номера"},
        {"1.0.12", " 7", "stable", "1.0.12 · сборка без номера"},
        {"1.0.12", "99999999999999999999", "stable", "1.0.12 · сборка без номера"},
        {"1.0.0", "1", "Stable", "1.0.0 dev · сборка 1"},
        {"0.0.0", "1", std::nullopt, "0.0.0 dev · сборка 1"},
        {"01.2.3", "1", "stable", "0.0.0 dev · сборка 1"},
        {"1..2", "1", "stable", "0.0.0 dev · сборка 1"},
        {"1.0.0.1", "1", "stable", "0.0.0 dev · сборка 1"},
        {"1.2.3-beta", "1", "stable", "0.0.0 dev · сборка 1"},
        {" 1.2.3", "1", "stable", "0.0.0 dev · сборка 1"},
        {std::nullopt, "1", "stable", "0.0.0 dev · сборка 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProtoAppVersion(c.version, c.build, c.channel).line(), QString::fromUtf8(c.line))
            << c.version.value_or("<none>").toStdString() << " " << c.build.value_or("<none>").toStdString();
    // Values of another type count as absent.
    const ProtoAppVersion typed(QVariantMap{
        {"CFBundleShortVersionString", 1}, {"CFBundleVersion", "3"}, {"SorvelReleaseChannel", "stable"}});
    // The numeric version is dropped and takes the stable channel with it, while the build, a
    // string, survives.
    EXPECT_EQ(typed.line(), "0.0.0 dev · сборка 3");
}

TEST(AppIconTest, TileInTheBackgroundAndMarkColourByLane) {
    const QImage dark = AppIcon::render(0xC74520, 512, false);
    ASSERT_EQ(dark.size(), QSize(512, 512));
    // Outside the tile's inset (about 50 px) the image is transparent; inside, the background.
    EXPECT_EQ(qAlpha(dark.pixel(10, 10)), 0);
    // x = 80 lies between the tile's edge near 50 and the mark's leftmost point near 109. The mask
    // drops the alpha byte that rgb() includes.
    EXPECT_EQ(QColor(dark.pixel(80, 256)).rgb() & 0xFFFFFF, 0xC74520u);
    // The centre dot is drawn in the mark colour.
    EXPECT_EQ(QColor(dark.pixel(256, 256)), QColor(Qt::white));
    const QImage light = AppIcon::render(0xF4EFE6, 512, true);
    EXPECT_LT(QColor(light.pixel(256, 256)).lightness(), 40);

    // The left arc bulges left at the lower circle's height and the right arc right at the upper's:
    // a mirrored or flipped mark would swap them.
    const double u = 512 * 0.8047 * 0.95 / 50, o = (512 - 512 * 0.8047) / 2 + 512 * 0.8047 * 0.025;
    // With these numbers the left bulge is pixel (109, 280), the right one (402, 231) and the
    // mirrored left (402, 280).
    const QPoint leftBulge(int(o + (18.75 - 12.5) * u), int(o + 28.125 * u));
    const QPoint rightBulge(int(o + (31.25 + 12.5) * u), int(o + 21.875 * u));
    const QPoint mirroredLeft(int(o + (18.75 + 12.5) * u), int(o + 28.125 * u));
    EXPECT_EQ(QColor(dark.pixel(leftBulge)), QColor(Qt::white));
    EXPECT_EQ(QColor(dark.pixel(rightBulge)), QColor(Qt::white));
    EXPECT_NE(QColor(dark.pixel(mirroredLeft)), QColor(Qt::white));
}

TEST(AppTintTest, DominantSaturatedColourIsCachedOnlyWhenFound) {
    QImage transparent(32, 32, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    QImage grey(32, 32, QImage::Format_ARGB32);
    grey.fill(QColor(128, 128, 128));
    QImage dark(32, 32, QImage::Format_ARGB32);
    // Strongly saturated but with a value of only 40/255, so it is darkness that rules this one
    // out.
    dark.fill(QColor(40, 10, 10));
    EXPECT_FALSE(AppTint::color(QString("a.transparent"), transparent));
    EXPECT_FALSE(AppTint::color(QString("a.grey"), grey));
    EXPECT_FALSE(AppTint::color(QString("a.dark"), dark));
    EXPECT_FALSE(AppTint::color(QString("a.grey"), std::nullopt));
    EXPECT_FALSE(AppTint::color(std::nullopt, grey));

    // The left 16 columns turn green and the right 16 stay grey; the grey half must not pull the
    // hue away from the green.
    QImage mostlyGrey = grey;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            mostlyGrey.setPixelColor(x, y, QColor(30, 200, 60));
    const auto tint = AppTint::color(QString("app.green"), mostlyGrey);
    ASSERT_TRUE(tint);
    // The green's hue is about 0.363, so the tolerance allows roughly 7 degrees either way.
    EXPECT_NEAR(tint->hueF(), QColor(30, 200, 60).hueF(), 0.02);
    EXPECT_GE(tint->valueF(), 0.72);
    // Cached: asked again with no icon, the same colour comes back.
    EXPECT_EQ(AppTint::color(QString("app.green"), std::nullopt), tint);
}

} // namespace
