#include "support/EventLoop.h"
#include "support/ManualClock.h"

#include "SorvelStorage/Async/Detach.h"

#include <gtest/gtest.h>

namespace {

using sorvel::test::ManualClock;

QCoro::Task<> sleepThenCount(sorvel::Clock clock, std::chrono::milliseconds duration, int& woke) {
    auto sleeping = clock.sleep(duration);
    co_await sleeping;
    ++woke;
}

// Fault mended: a wait resumed once for each advance the event loop had not yet seen, so its
// second resumption ran on in a frame that had already ended (a crash under load).
TEST(ManualClockTest, EachWaitResumesOnceWhenItsDeadlineHasPassed) {
    ManualClock manual;
    int woke = 0;
    sorvel::async::detach(sleepThenCount(manual.clock(), std::chrono::milliseconds(300), woke), QStringLiteral("a"));
    sorvel::async::detach(sleepThenCount(manual.clock(), std::chrono::seconds(2), woke), QStringLiteral("b"));
    sorvel::async::detach(sleepThenCount(manual.clock(), std::chrono::milliseconds(0), woke), QStringLiteral("c"));
    EXPECT_EQ(woke, 1) << "a wait whose deadline has passed does not wait";
    EXPECT_EQ(manual.pendingSleeps(), 2);

    for (int step = 0; step < 4; ++step)
        manual.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(woke, 1) << "waits resume from the event loop";
    sorvel::test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(woke, 2);
    EXPECT_EQ(manual.pendingSleeps(), 1);

    manual.advance(std::chrono::milliseconds(1599));
    sorvel::test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(woke, 2);
    manual.advance(std::chrono::milliseconds(1));
    manual.advance(std::chrono::milliseconds(1));
    sorvel::test::spin(std::chrono::milliseconds(20));
    EXPECT_EQ(woke, 3);
    EXPECT_EQ(manual.pendingSleeps(), 0);
}

} // namespace
