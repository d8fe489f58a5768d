#pragma once

#include <csignal>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace sorvel::platform::Pidfd {

// Through the system calls themselves: glibc 2.36 declares its wrappers without C linkage.
inline int open(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

inline int sendSignal(int pidfd, int signal) {
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

} // namespace sorvel::platform::Pidfd
