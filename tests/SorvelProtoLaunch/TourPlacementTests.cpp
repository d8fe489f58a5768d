// Where the tour's spotlight and card go, and its steps' texts.

#include "Launch/AppLock.h"
#include "Launch/LaunchIntro.h"
#include "Launch/StartupPermissions.h"
#include "Launch/Tour.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::Tour;

TEST(TourPlacementTest, TheSpotGrowsAroundTheFrameAndIsDroppedWhenItCannotBeSeen) {
    const QSizeF overlay(1000, 700);
    EXPECT_EQ(Tour::spot(QRectF(100, 140, 50, 30), QPointF(0, 40), overlay), QRectF(94, 94, 62, 42))
        << "in the overlay's coordinates, 6 points bigger on every side";
    EXPECT_FALSE(Tour::spot(std::nullopt, {}, overlay)) << "no frame reported";
    EXPECT_FALSE(Tour::spot(QRectF(10, 10, 0, 0), {}, overlay)) << "a frame of no size";
    EXPECT_FALSE(Tour::spot(QRectF(1200, 10, 40, 40), {}, overlay)) << "wholly outside";
    EXPECT_FALSE(Tour::spot(QRectF(-100, 10, 40, 40), {}, overlay));
}

TEST(TourPlacementTest, TheCardGoesBelowAboveBesideOrCentred) {
    const QSizeF card(400, 240);
    struct Case {
        const char* name;
        std::optional<QRectF> spot;
        QSizeF overlay;
        QPointF origin;
    } cases[] = {
        {"no spot: centred, never nearer the top than the margin", std::nullopt, {1000, 700}, {300, 230}},
        {"no spot in a short window", std::nullopt, {1000, 200}, {300, 22}},
        {"below, centred on the spot", QRectF(400, 100, 100, 40), {1000, 700}, {250, 158}},
        {"above when below does not fit", QRectF(400, 500, 100, 40), {1000, 700}, {250, 242}},
        {"beside, to the right, for a tall spot", QRectF(100, 50, 100, 600), {1000, 700}, {218, 230}},
        {"to the left when the right has no room", QRectF(700, 50, 100, 600), {1000, 700}, {282, 230}},
        {"left clamped to the margin", QRectF(300, 50, 500, 600), {1000, 700}, {22, 230}},
        {"clamped from the left edge", QRectF(0, 100, 40, 40), {1000, 700}, {22, 158}},
        {"a narrow window: the right-hand clamp wins", QRectF(100, 100, 40, 40), {420, 700}, {-2, 158}},
        {"no spot in a narrow window is not clamped", std::nullopt, {420, 700}, {10, 230}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tour::cardOrigin(c.spot, c.overlay, card), c.origin) << c.name;
}

TEST(TourPlacementTest, ThreeStepsWithTheirTexts) {
    const auto& steps = Tour::steps();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_TRUE(steps[0].text.contains(QStringLiteral("» — SORVEL"))) << "an em dash in the first text";
    EXPECT_EQ(steps[0].tryIt, QStringLiteral("Дальше - Enter или стрелка вправо. Выйти - Esc"));
    EXPECT_EQ(steps[1].filter, proto::Filter::recordings);
    EXPECT_EQ(steps[1].tab, proto::DetailTab::transcript);
    EXPECT_EQ(proto::rawValue(*steps[2].anchor), "settings");
    for (const auto& step : steps)
        EXPECT_FALSE(step.practice);
}

// QML's singleton registration would build a second instance through a default constructor.
static_assert(!std::is_default_constructible_v<proto::Tour>);
static_assert(!std::is_default_constructible_v<proto::AppLock>);
static_assert(!std::is_default_constructible_v<proto::StartupPermissions>);
static_assert(!std::is_default_constructible_v<proto::LaunchIntro>);

} // namespace
} // namespace sorvel::test
