// The summary tab's fixed progress sequence on the real clock.
#include "SorvelProto/Summary/SummaryHooks.h"
#include "SorvelProto/Summary/SummaryState.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::SummaryPhase;
using proto::SummaryState;

class SummaryStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        proto::SummaryHooks::shared().playSound = [this](const QString& sound) { plays.append(sound); };
        QObject::connect(&state, &SummaryState::phaseChanged, [this] { seen.append(state.phase()); });
    }
    // The sound hook captures this fixture, so it must be dropped before the fixture is destroyed.
    void TearDown() override { proto::SummaryHooks::shared() = {}; }

    // Step 3 with offset 25 gives 25 * 3 + 25 = 100, the last building phase before ready.
    bool atLastTick() const {
        return state.phase() == SummaryPhase::building(QStringLiteral("Проверяю таймкоды"), 100);
    }

    SummaryState state;
    QList<SummaryPhase> seen;
    QStringList plays;
};

QList<SummaryPhase> wholeSequence() {
    const QStringList steps{"Читаю расшифровку", "Ищу решения", "Собираю задачи", "Проверяю таймкоды"};
    const int offsets[] = {0, 2, 5, 7, 10, 12, 15, 17, 20, 22, 25};
    QList<SummaryPhase> phases;
    // Each step covers 25 percent: step 1 with offset 12 is 37. Step 0 ends and step 1 begins at
    // 25, two phases that differ only in their text. Four steps of eleven offsets plus ready make
    // 45.
    for (int step = 0; step < 4; ++step)
        for (const int offset : offsets)
            phases.append(SummaryPhase::building(steps[step], 25 * step + offset));
    phases.append(SummaryPhase::ready());
    return phases;
}

TEST_F(SummaryStateTest, TheSequencePlaysItsStepsAndEndsReady) {
    EXPECT_EQ(state.phase(), SummaryPhase::ready());
    state.build();
    EXPECT_TRUE(state.running());
    // The phase is ready before build too, so the end is told by running and not by the phase.
    ASSERT_TRUE(waitUntil([&] { return !state.running(); }, std::chrono::seconds(20)));
    EXPECT_EQ(seen, wholeSequence());
    EXPECT_EQ(seen.size(), 45);
    EXPECT_EQ(plays, QStringList{QStringLiteral("balink")});
}

TEST_F(SummaryStateTest, ARestartOrACancelInTheLastSleepEndsTheOldSequenceQuietly) {
    state.build();
    ASSERT_TRUE(waitUntil([&] { return atLastTick(); }, std::chrono::seconds(20)));
    // Cleared at the old sequence's last tick, so a ready recorded during the short wait below
    // would come from that sequence finishing in spite of the restart.
    seen.clear();
    state.build();
    EXPECT_EQ(state.phase(), SummaryPhase::building(QStringLiteral("Читаю расшифровку"), 0))
        << "started again";
    spin(std::chrono::milliseconds(300));
    EXPECT_FALSE(seen.contains(SummaryPhase::ready())) << "the old sequence ended without its ready";
    EXPECT_TRUE(plays.isEmpty());

    ASSERT_TRUE(waitUntil([&] { return atLastTick(); }, std::chrono::seconds(20)));
    state.cancelTask();
    // Set by hand after the cancel: if the old sequence still woke up, its ready would replace
    // notBuilt during the wait below.
    state.setPhase(SummaryPhase::notBuilt());
    EXPECT_FALSE(state.running());
    spin(std::chrono::milliseconds(300));
    EXPECT_EQ(state.phase(), SummaryPhase::notBuilt());
    EXPECT_TRUE(plays.isEmpty()) << "no sound after a cancel";
}

} // namespace
} // namespace sorvel::test
