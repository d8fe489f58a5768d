#pragma once

namespace sorvel::platform {

// How a child process ended: by exiting with a code, or by an uncaught signal.
struct ProcessExit {
    enum class Reason { exited, signalled };

    Reason reason = Reason::exited;
    // The exit code, or the signal's number.
    int status = 0;

    friend bool operator==(const ProcessExit&, const ProcessExit&) = default;
};

} // namespace sorvel::platform
