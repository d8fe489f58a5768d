#pragma once

#include <functional>
#include <sys/types.h>

namespace sorvel::platform::ProcessSignal {

// Signals a process that is not our child: its id is held through a pidfd first and the
// confirmation asked then, so the signal cannot reach a process that took the id over after the
// caller looked. False when the process is gone, is not confirmed or cannot be signalled.
bool send(pid_t pid, int signal, const std::function<bool()>& confirm);

} // namespace sorvel::platform::ProcessSignal
