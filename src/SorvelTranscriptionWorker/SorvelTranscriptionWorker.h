#pragma once

#include <QByteArray>

namespace sorvel::worker {

// The transcription worker process: one session of the loop over standard input and output,
// ended as soon as the application that started it is gone.
namespace SorvelTranscriptionWorker {

// Never returns.
[[noreturn]] void main(int argc, char** argv);

// Watches the parent once a second and kills this process when it is gone; nothing when the
// parent is already the system's first process. Also asks the kernel for the same on its death.
void makeParentWatch();

// Moves standard output to a private descriptor and points fd 1 at /dev/null, so that nothing a
// library prints reaches the protocol; returns the private descriptor.
int takeProtocolOutput();

// Writes the whole line to fd, resuming partial writes and retrying interrupted ones; drops the
// rest after any other failure.
void writeLine(int fd, const QByteArray& line);

} // namespace SorvelTranscriptionWorker
} // namespace sorvel::worker
