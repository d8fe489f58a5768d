#include "SorvelWhisper/SpeechThreadBudget.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

using namespace sorvel::whisper;
namespace Budget = SpeechThreadBudget;

namespace {

struct Case {
    const char* name;
    Budget::Machine machine;
    int whisper;
    int diarizer;
    int voiceprint;
    int live;
};

// The first core the calling thread may run on.
int firstAllowedCore() {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    sched_getaffinity(0, sizeof mine, &mine);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &mine))
        ++first;
    return first;
}

// Pins the calling thread to one core.
bool pinTo(int core) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0;
}

} // namespace

// Each engine takes its share of the cores it may use whatever else runs: a build or stress-ng on
// the same cores at the same priority leaves the counts of a quiet machine, and the kernel shares
// the cores.
TEST(SpeechThreadBudgetTest, CountsAreTheShareOfTheAllowedCoresWhateverElseRuns) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"quiet eight cores", {8, 0.2, false}, 7, 1, 4, 8},
        {"quiet eight cores, recording", {8, 0.2, true}, 6, 1, 4, 7},
        {"four of eight busy", {8, 4.0, false}, 7, 1, 4, 8},
        {"eight busy on eight cores", {8, 8.0, false}, 7, 1, 4, 8},
        {"eight busy on eight cores, recording", {8, 8.0, true}, 6, 1, 4, 7},
        {"a load past the cores", {8, 40.0, false}, 7, 1, 4, 8},
        {"four shared cores at a load of twelve", {4, 4.0, false}, 3, 1, 4, 4},
        {"four shared cores, recording", {4, 4.0, true}, 2, 1, 3, 3},
        {"not measured", {8, std::nullopt, false}, 7, 1, 4, 8},
        {"two cores by affinity", {2, 0.1, false}, 1, 1, 2, 2},
        {"two busy cores, recording", {2, 2.0, true}, 1, 1, 1, 1},
        {"one core", {1, 0.0, false}, 1, 1, 1, 1},
        {"one busy core, recording: never none", {1, 1.0, true}, 1, 1, 1, 1},
        {"sixteen cores", {16, 1.0, false}, 15, 1, 4, 16},
        {"no cores reported", {0, 0.0, false}, 1, 1, 1, 1},
        {"a broken sample", {8, nan, false}, 7, 1, 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Budget::threads(c.machine, SpeechEngine::batchWhisper), c.whisper);
        EXPECT_EQ(Budget::threads(c.machine, SpeechEngine::diarizer), c.diarizer);
        EXPECT_EQ(Budget::threads(c.machine, SpeechEngine::voiceprint), c.voiceprint);
        EXPECT_EQ(Budget::threads(c.machine, SpeechEngine::liveWhisper), c.live);
        // Transcription and diarization side by side never ask for more than the cores left to them.
        const int together = Budget::threads(c.machine, SpeechEngine::batchWhisper) +
                             Budget::threads(c.machine, SpeechEngine::diarizer);
        EXPECT_LE(together, std::max(Budget::threads(c.machine, SpeechEngine::liveWhisper), 2));
        // A recount from the use measured never falls below the share.
        EXPECT_GE(Budget::recount(c.machine), Budget::threads(c.machine, SpeechEngine::batchWhisper));
    }
}

TEST(SpeechThreadBudgetTest, TheQuotaCutsTheAffinity) {
    struct Quota {
        const char* cpuMax;
        std::optional<double> cores;
        int affinity;
        int allowed;
    };
    const Quota cases[] = {
        {"max 100000", std::nullopt, 8, 8},
        {"200000 100000", 2.0, 8, 2},
        {"150000 100000\n", 1.5, 8, 2},
        {"50000 100000", 0.5, 8, 1},
        {"800000 100000", 8.0, 4, 4},
        {"", std::nullopt, 8, 8},
        {"garbage", std::nullopt, 8, 8},
        {"-1 100000", std::nullopt, 8, 8},
        {"100000 0", std::nullopt, 8, 8},
    };
    for (const Quota& c : cases) {
        SCOPED_TRACE(c.cpuMax);
        EXPECT_EQ(Budget::quotaOf(QByteArray(c.cpuMax)), c.cores);
        EXPECT_EQ(Budget::allowedCores(c.affinity, Budget::quotaOf(QByteArray(c.cpuMax))), c.allowed);
    }
    EXPECT_EQ(Budget::allowedCores(0, std::nullopt), 1);
}

TEST(SpeechThreadBudgetTest, AFixedCountNamesItsEngine) {
    const QByteArray setting("whisper=8, diarizer = 4,voiceprint=0,live=x");
    EXPECT_EQ(Budget::fixedCount(setting, SpeechEngine::batchWhisper), 8);
    EXPECT_EQ(Budget::fixedCount(setting, SpeechEngine::diarizer), 4);
    EXPECT_EQ(Budget::fixedCount(setting, SpeechEngine::voiceprint), std::nullopt) << "at least one";
    EXPECT_EQ(Budget::fixedCount(setting, SpeechEngine::liveWhisper), std::nullopt);
    EXPECT_EQ(Budget::fixedCount(QByteArray(), SpeechEngine::batchWhisper), std::nullopt);
}

// The machine as read from the kernel: a thread pinned to one core is allowed that core alone,
// whatever the machine has, and the recording flag and call probe set by the application are part
// of it.
TEST(SpeechThreadBudgetTest, TheMachineIsReadFromTheAffinityOfTheCaller) {
    const int first = firstAllowedCore();
    Budget::Machine pinned;
    Budget::Machine whole;
    std::thread([&] {
        ASSERT_TRUE(pinTo(first));
        Budget::setRecording(true);
        pinned = Budget::now();
        Budget::setRecording(false);
    }).join();
    whole = Budget::now();
    EXPECT_EQ(pinned.allowedCores, 1);
    EXPECT_TRUE(pinned.recording);
    EXPECT_EQ(pinned.busyCores, std::nullopt) << "the use is measured over a stretch of work only";
    EXPECT_GE(whole.allowedCores, 1);
    cpu_set_t mine;
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    EXPECT_LE(whole.allowedCores, CPU_COUNT(&mine));
    EXPECT_FALSE(whole.recording);
    EXPECT_EQ(Budget::threads(pinned, SpeechEngine::liveWhisper), 1);

    // A running call counts as a recording does.
    Budget::setCallProbe([] { return true; });
    const Budget::Machine calling = Budget::now();
    Budget::setCallProbe({});
    EXPECT_TRUE(calling.recording);
    EXPECT_FALSE(Budget::now().recording);
}

// Between a file's chunks the count is the share, or every idle core when the diarizer's core
// stands idle too; the engine is reloaded only for a change of a quarter or more.
TEST(SpeechThreadBudgetTest, ARecountBetweenChunksTakesAnIdleDiarizersCoreAndReloadsOnlyForAQuarter) {
    const struct {
        const char* name;
        Budget::Machine machine;
        int count;
    } recounts[] = {
        {"quiet eight cores", {8, 0.3, false}, 8},
        {"the diarizer's core busy", {8, 1.0, false}, 7},
        {"four of eight busy and the diarizer", {8, 5.0, false}, 7},
        {"recording", {8, 0.0, true}, 7},
        {"past the cores", {8, 30.0, false}, 7},
        {"four quiet cores, the diarizer done", {4, 0.1, false}, 4},
        {"four cores shared with stress-ng", {4, 4.0, false}, 3},
        {"not measured", {4, std::nullopt, false}, 3},
    };
    for (const auto& c : recounts)
        EXPECT_EQ(Budget::recount(c.machine), c.count) << c.name;

    const struct {
        int loaded;
        int wanted;
        bool reload;
    } reloads[] = {{2, 3, true}, {3, 4, true}, {4, 3, true}, {6, 7, false}, {7, 6, false},
                   {7, 5, true}, {2, 2, false}, {1, 2, true}, {8, 7, false}, {8, 6, true}};
    for (const auto& c : reloads)
        EXPECT_EQ(Budget::worthReloading(c.loaded, c.wanted), c.reload) << c.loaded << " → " << c.wanted;
}

// The use over a stretch counts what another process kept busy on the allowed cores.
TEST(SpeechThreadBudgetTest, TheUseOverAStretchCountsAnotherProcessesWork) {
    const int first = firstAllowedCore();
    Budget::Machine measured;
    std::thread([&] {
        ASSERT_TRUE(pinTo(first));
        const Budget::Sample from = Budget::sample();
        // A child on the same core that keeps it busy while this thread sleeps.
        const std::string command = "taskset -c " + std::to_string(first) + " timeout 1 sh -c 'while :; do :; done'";
        ASSERT_EQ(std::system(command.c_str()) >> 8, 124);
        measured = Budget::since(from);
    }).join();
    EXPECT_EQ(measured.allowedCores, 1);
    ASSERT_TRUE(measured.busyCores);
    EXPECT_GT(*measured.busyCores, 0.5);
    EXPECT_LE(*measured.busyCores, 1.01);
    EXPECT_EQ(Budget::recount(measured), 1);
}

// One chunk's measure may be a passing peak: a reload needs two chunks in a row asking for a
// change of a quarter the same way, takes their mean, and comes once a file.
TEST(SpeechThreadBudgetTest, TheEngineIsReloadedOnceAFileForAChangeTwoChunksAgreeOn) {
    const struct {
        const char* name;
        std::vector<std::pair<int, std::size_t>> asked; // wanted, chunks left
        std::vector<std::optional<int>> reloads;
    } cases[] = {
        {"two chunks ask for more", {{7, 10}, {8, 9}}, {std::nullopt, 8}},
        {"a passing peak", {{2, 10}, {4, 9}, {2, 8}}, {std::nullopt, std::nullopt, std::nullopt}},
        {"one way, then the other", {{2, 10}, {6, 9}, {6, 8}}, {std::nullopt, std::nullopt, 6}},
        {"too few chunks left", {{2, 3}, {2, 2}}, {std::nullopt, std::nullopt}},
        {"once a file", {{2, 10}, {2, 9}, {6, 8}, {6, 7}}, {std::nullopt, 2, std::nullopt, std::nullopt}},
        {"a change too small", {{5, 10}, {5, 9}}, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        Budget::Recount recount;
        std::vector<std::optional<int>> got;
        for (const auto& [wanted, left] : c.asked)
            got.push_back(recount.reloadTo(4, wanted, left));
        EXPECT_EQ(got, c.reloads) << c.name;
    }
}

// The diarizer keeps its one thread and may have helpers on all the other usable cores (fewer by
// the one a recording keeps); a fixed count is the count in all, its own thread and helpers at its
// priority. A transcription's scopes count, and none is left once they are gone.
TEST(SpeechThreadBudgetTest, TheDiarizersHelpersTakeTheRestOfTheUsableCores) {
    using Threads = Budget::DiarizerThreads;
    EXPECT_EQ(Budget::diarizerThreads({8, std::nullopt, false}, std::nullopt), (Threads{1, 7, false}));
    EXPECT_EQ(Budget::diarizerThreads({8, 6.5, false}, std::nullopt), (Threads{1, 7, false}))
        << "other programs' use does not count";
    EXPECT_EQ(Budget::diarizerThreads({8, std::nullopt, true}, std::nullopt), (Threads{1, 6, false}));
    EXPECT_EQ(Budget::diarizerThreads({2, std::nullopt, true}, std::nullopt), (Threads{1, 0, false}));
    EXPECT_EQ(Budget::diarizerThreads({1, std::nullopt, false}, std::nullopt), (Threads{1, 0, false}));
    EXPECT_EQ(Budget::diarizerThreads({8, std::nullopt, false}, 4), (Threads{1, 3, true}));
    EXPECT_EQ(Budget::diarizerThreads({8, std::nullopt, false}, 1), (Threads{1, 0, true}));

    EXPECT_FALSE(Budget::transcribing());
    {
        const Budget::Transcribing one;
        EXPECT_TRUE(Budget::transcribing());
        {
            const Budget::Transcribing two;
            EXPECT_TRUE(Budget::transcribing());
        }
        EXPECT_TRUE(Budget::transcribing()) << "one transcription still runs";
    }
    EXPECT_FALSE(Budget::transcribing());
}
