#include "SorvelStorage/Clock.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace {

// The continuous clock waits on a boot-time timer descriptor through a socket notifier.
TEST(ClockTest, AContinuousSleepEndsWhenItsTimerFires) {
    const sorvel::Clock clock = sorvel::Clock::continuous();
    EXPECT_NO_THROW(sorvel::test::runTask(clock.sleep(std::chrono::milliseconds(20))));
}

} // namespace
