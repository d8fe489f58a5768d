#include "SorvelStorage/Async/Slices.h"

#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using sorvel::async::forEachSlice;

struct SliceCase {
    std::size_t count;
    std::size_t grain;
    std::size_t threads;
};

TEST(SlicesTest, EveryIndexRunsOnceInPiecesOfTheGrain) {
    const std::vector<SliceCase> cases{
        {0, 4, 4}, {1, 4, 4}, {7, 3, 1}, {1000, 7, 8}, {1000, 1000, 8}, {1000, 0, 3}, {5, 1, 64},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " by " << c.grain << " on " << c.threads);
        std::vector<std::atomic<int>> runs(c.count);
        std::mutex mutex;
        std::vector<std::pair<std::size_t, std::size_t>> pieces;
        forEachSlice(
            c.count, c.grain,
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    ++runs[i];
                const std::lock_guard lock(mutex);
                pieces.emplace_back(begin, end);
            },
            c.threads);
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << i;
        const std::size_t grain = std::max<std::size_t>(c.grain, 1);
        EXPECT_EQ(pieces.size(), (c.count + grain - 1) / grain);
        for (const auto& [begin, end] : pieces) {
            EXPECT_EQ(begin % grain, 0u);
            EXPECT_EQ(end, std::min(c.count, begin + grain));
        }
    }
}

// Helpers that start after the caller has returned find nothing left and touch none of its
// state, which by then is gone (the address sanitizer would see it otherwise).
TEST(SlicesTest, ManyShortCallsReturnWithTheirWorkDone) {
    for (int call = 0; call < 2000; ++call) {
        std::vector<int> values(2, 0);
        forEachSlice(values.size(), 1, [&values](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                values[i] = int(i) + 1;
        }, 2);
        ASSERT_EQ(values, (std::vector<int>{1, 2}));
    }
}

TEST(SlicesTest, ACallFromManyThreadsAtOnceRunsEachOnce) {
    std::vector<std::jthread> callers;
    std::atomic<std::size_t> total{0};
    for (int t = 0; t < 6; ++t)
        callers.emplace_back([&total] {
            for (int call = 0; call < 50; ++call)
                forEachSlice(300, 8, [&total](std::size_t begin, std::size_t end) { total += end - begin; });
        });
    callers.clear();
    EXPECT_EQ(total.load(), 6u * 50u * 300u);
}

} // namespace
