#pragma once

#include <algorithm>
#include <cstddef>

namespace sorvel::async {

// The threads worth giving work that is cut in slices: the machine's cores, at most `most`.
std::size_t sliceThreads(std::size_t most = 8);

namespace detail {
// Runs run(work, piece) for every piece, on the calling thread and on up to threads - 1 helpers
// of a pool kept for this, and returns once all have run.
void runPieces(std::size_t pieces, std::size_t threads, void (*run)(const void* work, std::size_t piece),
               const void* work);
} // namespace detail

// Runs work(begin, end) over the indexes [0, count) cut into pieces of `grain` (the last may be
// shorter), on the calling thread and up to threads - 1 helpers, and returns once all have run.
// Threads take the next piece as they come free, so one slow piece holds up no other, and the
// calling thread never waits for a helper that has not started: busy helpers only mean it does
// more itself. The work must not throw.
template <typename Work>
void forEachSlice(std::size_t count, std::size_t grain, const Work& work, std::size_t threads = sliceThreads()) {
    struct Call {
        const Work& work;
        std::size_t count;
        std::size_t grain;
    };
    const Call call{work, count, std::max<std::size_t>(grain, 1)};
    detail::runPieces(
        (count + call.grain - 1) / call.grain, threads,
        [](const void* at, std::size_t piece) {
            const Call& c = *static_cast<const Call*>(at);
            c.work(piece * c.grain, std::min(c.count, (piece + 1) * c.grain));
        },
        &call);
}

} // namespace sorvel::async
