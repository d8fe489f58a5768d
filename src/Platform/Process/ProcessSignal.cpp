/*
 * Opens a handle on the process, asks confirm() while holding it, then signals through that same
 * handle; this order must stay.
 */
#include "ProcessSignal.h"

#include "Pidfd.h"
#include "UniqueFd.h"

namespace sorvel::platform::ProcessSignal {

bool send(pid_t pid, int signal, const std::function<bool()>& confirm) {
    if (pid <= 0) return false;
    const UniqueFd process(Pidfd::open(pid));
    if (!process.isOpen() || !confirm()) return false;
    return Pidfd::sendSignal(process.get(), signal) == 0;
}

} // namespace sorvel::platform::ProcessSignal
