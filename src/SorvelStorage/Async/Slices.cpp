#include "SorvelStorage/Async/Slices.h"

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace sorvel::async {

namespace {

// Its own pool: long jobs of the shared one never keep a slice waiting, and its threads stay
// started between calls.
QThreadPool& slicePool() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(int(std::max<std::size_t>(sliceThreads(), 2) - 1));
        return true;
    }();
    Q_UNUSED(sized)
    return pool;
}

struct Pieces {
    std::atomic<std::size_t> next{0};
    std::size_t count = 0;
    void (*run)(const void*, std::size_t) = nullptr;
    const void* work = nullptr;
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
};

void take(Pieces& pieces) {
    std::size_t ran = 0;
    for (std::size_t piece; (piece = pieces.next.fetch_add(1, std::memory_order_relaxed)) < pieces.count; ++ran)
        pieces.run(pieces.work, piece);
    // A helper that came too late ran nothing and touches nothing of the caller's.
    if (ran == 0) return;
    const std::lock_guard lock(pieces.mutex);
    pieces.done += ran;
    if (pieces.done == pieces.count) pieces.finished.notify_all();
}

} // namespace

std::size_t sliceThreads(std::size_t most) {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(most, 1));
}

namespace detail {

void runPieces(std::size_t count, std::size_t threads, void (*run)(const void*, std::size_t), const void* work) {
    threads = std::min(threads, count);
    if (threads <= 1) {
        for (std::size_t piece = 0; piece < count; ++piece)
            run(work, piece);
        return;
    }
    // Shared, so a helper starting after the last piece still finds the counter.
    auto pieces = std::make_shared<Pieces>();
    pieces->count = count;
    pieces->run = run;
    pieces->work = work;
    for (std::size_t i = 1; i < threads; ++i)
        slicePool().start([pieces] { take(*pieces); });
    take(*pieces);
    std::unique_lock lock(pieces->mutex);
    pieces->finished.wait(lock, [&] { return pieces->done == pieces->count; });
}

} // namespace detail

} // namespace sorvel::async
