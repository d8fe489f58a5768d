// The frame tick: every running tick fires in the same pass of the event loop, so what moves in a
// window changes in one frame; a stopped tick ends at once, or at the end of its period.

#include "SorvelDesignSystem/SorvelFrameTick.h"
#include "support/EventLoop.h"

#include <QMetaObject>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace sorvel::design {
namespace {

using test::waitUntil;

TEST(FrameTick, TheEndOfThePeriodUnderWay) {
    struct Case {
        double elapsed;
        double period;
        double end;
    };
    for (const Case& c : {Case{0.5, 1.4, 1.4}, Case{1.4, 1.4, 1.4}, Case{1.5, 1.4, 2.8}, Case{0, 1.4, 0},
                          Case{0.3, 0, 0.3}, Case{4.21, 1.4, 5.6}})
        EXPECT_NEAR(SorvelFrameTick::endOfPeriod(c.elapsed, c.period), c.end, 1e-12)
            << c.elapsed << " s of a period of " << c.period << " s";
}

// Each pass of the shared timer is looked at once it is over: by then every running tick has
// ticked as often as the first.
TEST(FrameTick, RunningTicksTickInOnePass) {
    std::vector<std::unique_ptr<SorvelFrameTick>> ticks;
    std::vector<int> counts(3);
    for (int i = 0; i < 3; ++i) {
        ticks.push_back(std::make_unique<SorvelFrameTick>());
        QObject::connect(ticks.back().get(), &SorvelFrameTick::ticked, [&counts, i] { ++counts[size_t(i)]; });
    }
    int passes = 0;
    int uneven = 0;
    QObject::connect(ticks.front().get(), &SorvelFrameTick::ticked, [&] {
        QMetaObject::invokeMethod(
            ticks.front().get(),
            [&] {
                ++passes;
                if (counts[1] != counts[0] || counts[2] != counts[0]) ++uneven;
            },
            Qt::QueuedConnection);
    });
    for (auto& tick : ticks)
        tick->setRunning(true);
    EXPECT_EQ(SorvelFrameTick::activeTicks(), 3);
    ASSERT_TRUE(waitUntil([&] { return passes >= 10; }, std::chrono::seconds(30)));
    EXPECT_EQ(uneven, 0) << "of " << passes << " passes";

    // One stopped, the others go on together; all stopped, the timer is left with none.
    ticks[1]->setRunning(false);
    EXPECT_FALSE(ticks[1]->active());
    const int stoppedAt = counts[1];
    const int from = passes;
    ASSERT_TRUE(waitUntil([&] { return passes >= from + 5; }, std::chrono::seconds(30)));
    EXPECT_EQ(counts[1], stoppedAt);
    EXPECT_EQ(counts[2], counts[0]);
    for (auto& tick : ticks)
        tick->setRunning(false);
    EXPECT_EQ(SorvelFrameTick::activeTicks(), 0);
}

// Like an animation that always runs to its end: stopped, it ticks on and ends exactly at the end
// of the period it was in; started again, it counts from naught.
TEST(FrameTick, AStoppedTickWithAPeriodEndsAtItsEnd) {
    SorvelFrameTick tick;
    tick.setPeriod(0.2);
    std::vector<double> seen;
    QObject::connect(&tick, &SorvelFrameTick::ticked, [&] { seen.push_back(tick.elapsed()); });
    tick.setRunning(true);
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }, std::chrono::seconds(30)));
    const double stoppedAt = tick.elapsed();
    tick.setRunning(false);
    const double end = SorvelFrameTick::endOfPeriod(stoppedAt, 0.2);
    ASSERT_GT(end, stoppedAt) << "the tick fell between two ends of its period";
    EXPECT_TRUE(tick.active()) << "the period under way is finished first";
    ASSERT_TRUE(waitUntil([&] { return !tick.active(); }, std::chrono::seconds(30)));
    EXPECT_EQ(seen.back(), end);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1], seen[i]);
    EXPECT_EQ(SorvelFrameTick::activeTicks(), 0);

    tick.setRunning(true);
    EXPECT_TRUE(tick.active());
    EXPECT_EQ(tick.elapsed(), 0);
    tick.setRunning(false);
}

} // namespace
} // namespace sorvel::design
