#include "SorvelTranscriptionWorker.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Started with a standard descriptor closed, the worker's first opened file would take its
// number: protocol lines would go into it, or the reader would read from it. Before anything
// opens a file, each closed one becomes /dev/null (open takes the lowest free number).
void openClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    openClosedStandardDescriptors();
    sorvel::worker::SorvelTranscriptionWorker::main(argc, argv);
}
