#pragma once

namespace sorvel::platform::ChildStarts {

// Once the install tree is being exchanged, nothing may start from it again: every child process
// (the worker, llama-server, the tools) is refused until the exchange is undone. Any thread.
void block();
void unblock();
[[nodiscard]] bool blocked();

} // namespace sorvel::platform::ChildStarts
