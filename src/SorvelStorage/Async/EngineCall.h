#pragma once

#include <chrono>

namespace sorvel::async {

// One blocking engine call (speech, diarization, voice prints) on a thread of its own, held for
// as long as the call runs. Such a call cannot be interrupted, and the engine libraries' own
// globals are destroyed at the process's exit: the exit waits a moment for the calls in flight
// and, when one still runs, ends the process at once instead of destroying what it uses.
class EngineCall {
public:
    EngineCall();
    ~EngineCall();
    EngineCall(const EngineCall&) = delete;
    EngineCall& operator=(const EngineCall&) = delete;

    static constexpr std::chrono::milliseconds exitGrace{2000};

    [[nodiscard]] static int running();
    // Waits up to `grace` for the calls in flight to return; true when none is left.
    static bool settle(std::chrono::milliseconds grace);
    // Called once the event loop has ended, before the destructors: returns when no call runs
    // (within the exit grace), else ends the process with the status.
    static void endIfRunning(int status);
};

} // namespace sorvel::async
