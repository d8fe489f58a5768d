#pragma once

#include <coroutine>
#include <exception>

namespace sorvel::whisper {

// A coroutine nobody awaits: it starts at once and frees itself when it ends. It must catch
// everything itself; an escaping exception ends the process.
struct Detached {
    struct promise_type {
        Detached get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
};

} // namespace sorvel::whisper
