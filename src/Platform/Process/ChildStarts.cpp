/*
 * Keeps one process-wide atomic flag, so any thread can set or read it without a lock.
 */
#include "Platform/Process/ChildStarts.h"

#include <atomic>

namespace sorvel::platform::ChildStarts {
namespace {
std::atomic<bool> refused{false};
} // namespace

void block() { refused.store(true); }
void unblock() { refused.store(false); }
bool blocked() { return refused.load(); }

} // namespace sorvel::platform::ChildStarts
