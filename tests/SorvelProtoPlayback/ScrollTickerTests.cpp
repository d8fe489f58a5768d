/*
 * Checks when scrolling turns into click sounds, first on the ticker alone and then on the
 * attached QML property that feeds it from a Flickable. Both accept a clock and a sound sink as
 * functions, so time moves only when a test adds to it and clicks land in a local vector. That
 * makes distance and spacing in time exact, with no sound played.
 */
#include "Playback/SmoothScrollTicker.h"
#include "Playback/TextScrollTicks.h"
#include "support/EventLoop.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <gtest/gtest.h>

// Stands outside the unnamed namespace, where the declaration would name a different, internal
// function and fail to link.
extern void qml_register_types_Sorvel_Proto_Playback();

namespace {

using namespace std::chrono_literals;
using sorvel::proto::SmoothScrollTicker;
using sorvel::proto::Sound;
using sorvel::proto::TextScrollTicks;
using Clock = std::chrono::steady_clock;

struct Step {
    std::chrono::milliseconds after; // since the step before
    double from;
    double to;
    // Empty when the move must stay silent.
    std::optional<Sound> click;
};

// The clock and vector are references because the ticker's own functions use the same variables.
// Time advances before each move, and the vector is emptied so that a step answers only for its
// own click.
void run(const char* name, std::vector<Sound>& clicks, SmoothScrollTicker& ticker, Clock::time_point& time,
         const std::vector<Step>& steps) {
    SCOPED_TRACE(name);
    for (size_t i = 0; i < steps.size(); ++i) {
        time += steps[i].after;
        clicks.clear();
        ticker.offsetChanged(steps[i].from, steps[i].to);
        const std::vector<Sound> expected =
            steps[i].click ? std::vector<Sound>{*steps[i].click} : std::vector<Sound>{};
        EXPECT_EQ(clicks, expected) << "step " << i << ": " << steps[i].from << " → " << steps[i].to;
    }
}

TEST(SmoothScrollTickerTest, ClicksEveryStepAndNeverTooOften) {
    const auto down = Sound::scrollDown;
    const auto up = Sound::scrollUp;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // A step is 62 here. In the first case 61 and 61 stay silent because each counts alone, 122 to
    // 190 is 68 and clicks, and from that anchor 220 is 30 away and 252 exactly 62. In the third,
    // the move to 300 comes 20 ms after a click and is swallowed, but the anchor still moves to
    // 300, so 350 is silent and 362 clicks. A gap of 45 ms is long enough.
    const std::vector<Case> cases{
        {"a fresh ticker measures each change from its own start until the first click",
         {{0ms, 0, 61, {}},
          {10ms, 61, 122, {}},
          {10ms, 122, 190, down},
          {100ms, 190, 220, {}},
          {10ms, 220, 252, down}}},
        {"down, then up", {{0ms, 0, 70, down}, {45ms, 70, 0, up}}},
        {"a click too soon is swallowed and the distance measured afresh",
         {{0ms, 0, 100, down}, {20ms, 100, 300, {}}, {100ms, 300, 350, {}}, {10ms, 350, 362, down}}},
        {"exactly a step clicks, a hair less does not",
         {{0ms, 0, 62, down}, {100ms, 62, 123.999999, {}}, {0ms, 123.999999, 124, down}}},
        {"small moves add up once anchored",
         {{0ms, 0, 62, down}, {100ms, 62, 80, {}}, {10ms, 80, 100, {}}, {10ms, 100, 124, down}}},
    };
    for (const Case& test : cases) {
        // Starts at the clock's zero, where a first click is already allowed: there is no earlier
        // click to keep a distance from.
        Clock::time_point time{};
        std::vector<Sound> clicks;
        // A new ticker for each case, since the anchor and the time of the last click carry over
        // between moves.
        SmoothScrollTicker ticker([&] { return time; }, [&](Sound sound) { clicks.push_back(sound); });
        run(test.name, clicks, ticker, time, test.steps);
    }
}

TEST(SmoothScrollTickerTest, TheClockIsReadOnlyForMovesOfAStep) {
    int reads = 0;
    SmoothScrollTicker ticker(
        [&] {
            ++reads;
            return Clock::time_point{};
        },
        [](Sound) {});
    // Half a unit each time and never a click, so every move counts alone and stays short of a
    // step.
    for (int i = 0; i < 100; ++i)
        ticker.offsetChanged(i * 0.5, i * 0.5 + 0.5);
    EXPECT_EQ(reads, 0);
}

class TextScrollTicksTest : public ::testing::Test {
protected:
    // Runs before any fixture builds its engine, so the QML import finds the module's types.
    static void SetUpTestSuite() { qml_register_types_Sorvel_Proto_Playback(); }

    QQmlEngine engine;
    std::unique_ptr<QObject> make(const QByteArray& qml) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("memory:/Test.qml")));
        // Loading may finish later than setData(), and create() needs a component that is ready.
        sorvel::test::waitUntil([&] { return !component.isLoading(); });
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    }
};

TEST_F(TextScrollTicksTest, FollowsItsOwnFlickableAtTheTextStep) {
    auto flickable =
        make("import QtQuick\nimport Sorvel.Proto.Playback\n"
             "Flickable { width: 100; height: 100; contentHeight: 5000; TextScrollTicks.enabled: true }");
    ASSERT_TRUE(flickable);
    // With false nothing is attached on demand: the pointer is null unless the QML text itself
    // attached the property.
    auto* ticks =
        qobject_cast<TextScrollTicks*>(qmlAttachedPropertiesObject<TextScrollTicks>(flickable.get(), false));
    ASSERT_TRUE(ticks);
    EXPECT_TRUE(ticks->enabled());
    Clock::time_point time{};
    std::vector<Sound> clicks;
    ticks->useTicker([&] { return time; }, [&](Sound sound) { clicks.push_back(sound); });
    EXPECT_EQ(ticks->ticker().step(), 28);
    for (const double y : {10.0, 20.0, 30.0, 40.0, 70.0}) {
        // Enough time between moves that distance alone decides.
        time += 100ms;
        flickable->setProperty("contentY", y);
    }
    // Before the first click each change counts alone: only 40 → 70 is a whole step.
    EXPECT_EQ(clicks, (std::vector<Sound>{Sound::scrollDown}));
    clicks.clear();
    time += 100ms;
    // From 70 back to 10 is 60, more than two steps of 28, yet a single change gives a single
    // click.
    flickable->setProperty("contentY", 10.0);
    EXPECT_EQ(clicks, (std::vector<Sound>{Sound::scrollUp}));
    ticks->setEnabled(false);
    flickable->setProperty("contentY", 400.0);
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(TextScrollTicksTest, WithoutAFlickableItStaysSilent) {
    auto item = make("import QtQuick\nimport Sorvel.Proto.Playback\nItem { TextScrollTicks.enabled: true }");
    ASSERT_TRUE(item);
    auto* ticks =
        qobject_cast<TextScrollTicks*>(qmlAttachedPropertiesObject<TextScrollTicks>(item.get(), false));
    ASSERT_TRUE(ticks);
    std::vector<Sound> clicks;
    ticks->useTicker([] { return Clock::time_point{}; }, [&](Sound sound) { clicks.push_back(sound); });
    // A plain Item has no contentY to follow, and moving the item itself does not count as
    // scrolling.
    item->setProperty("y", 500.0);
    EXPECT_TRUE(clicks.empty());
}

} // namespace
