/*
 * Checks writeLine on real pipes against a reader that is slower than the writer and against one
 * that is gone. The first test runs three threads at once: one writes, one keeps sending signals,
 * and the test's own thread reads and compares. The second runs on one thread and passes if the
 * call returns at all.
 */
#include "SorvelTranscriptionWorker/SorvelTranscriptionWorker.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace sorvel::test {
namespace {

using worker::SorvelTranscriptionWorker::writeLine;

// An empty handler is still needed: an ignored signal would not interrupt write, and the default
// action would end the process.
void ignoreSignal(int) {}

// A multi-megabyte line into a pipe whose reader drains slowly, while signals keep interrupting
// the writer: write(2) returns short counts and EINTR, and the line must still arrive whole.
TEST(WorkerOutputSink, InterruptedAndShortWritesStillDeliverTheWholeLine) {
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: blocked writes come back early
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    QByteArray line(6 << 20, '\0');
    // Letters repeat every 23 bytes, so a lost 4096-byte chunk shifts the pattern by 2 and shows
    // in the comparison.
    for (qsizetype index = 0; index < line.size(); ++index)
        line[index] = char('a' + index % 23);
    line.back() = '\n';

    std::atomic<bool> done = false;
    std::thread writer([&] {
        writeLine(fds[1], line);
        done = true;
    });
    std::thread interrupter([&, target = writer.native_handle()] {
        while (!done) {
            ::pthread_kill(target, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    QByteArray received;
    char buffer[4096];
    while (received.size() < line.size()) {
        const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
        if (count <= 0) break;
        received.append(buffer, count);
    }
    writer.join();
    interrupter.join();
    ::close(fds[0]);
    ::close(fds[1]);
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(received == line) << received.size();
}

TEST(WorkerOutputSink, AClosedReaderDropsTheRestWithoutEndingTheCaller) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // With SIGPIPE ignored, the write fails with EPIPE instead of killing the test process.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    writeLine(fds[1], "{\"sessionFailure\":{\"_0\":\"invalidCommand\"}}\n");
    std::signal(SIGPIPE, previous);
    ::close(fds[1]);
    SUCCEED();
}

} // namespace
} // namespace sorvel::test
