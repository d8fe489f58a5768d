/*
 * Counts the engine calls in flight across all threads, each object adding one for its lifetime,
 * and lets the exit wait for the count to reach zero.
 */
#include "EngineCall.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace sorvel::async {
namespace {

struct EngineCalls {
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
};

// Never destroyed: a call may still end while the process exits.
EngineCalls& engineCalls() {
    static auto* calls = new EngineCalls;
    return *calls;
}

} // namespace

EngineCall::EngineCall() {
    EngineCalls& calls = engineCalls();
    const std::lock_guard guard(calls.lock);
    ++calls.running;
}

EngineCall::~EngineCall() {
    EngineCalls& calls = engineCalls();
    {
        const std::lock_guard guard(calls.lock);
        --calls.running;
    }
    calls.idle.notify_all();
}

int EngineCall::running() {
    EngineCalls& calls = engineCalls();
    const std::lock_guard guard(calls.lock);
    return calls.running;
}

bool EngineCall::settle(std::chrono::milliseconds grace) {
    EngineCalls& calls = engineCalls();
    std::unique_lock guard(calls.lock);
    // The count is checked before any waiting, so with no call running this returns true at once,
    // even with zero grace.
    return calls.idle.wait_for(guard, grace, [&] { return calls.running == 0; });
}

void EngineCall::endIfRunning(int status) {
    if (settle(exitGrace)) return;
    // _exit() runs no static destructors and flushes no stdio buffers, so buffered output is
    // written out first.
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace sorvel::async
