// Children over pipes, with real programs.

#include "Platform/Process/PipeLineReader.h"
#include "Platform/Process/PipeWriter.h"
#include "Platform/Process/SpawnedProcess.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace sorvel::test {
namespace {

using platform::PipeLineReader;
using platform::PipeWriter;
using platform::ProcessExit;
using platform::SpawnedProcess;

// A shell script as the child; its input and output pipes, its lines and its end.
struct Child {
    // The callbacks capture this, so a Child has to stay at the address where it was built; moving
    // one would leave them writing into the old object.
    explicit Child(const QString& script) {
        SpawnedProcess::Started started =
            SpawnedProcess::spawn(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        process = std::move(started.process);
        process->onExit = [this](const ProcessExit& end) { exit = end; };
        input = std::make_unique<PipeWriter>(std::move(started.input));
        output = std::make_unique<PipeLineReader>(
            std::move(started.output), [this](QByteArray line) { lines.append(line); },
            [this](int error) { ended = error; });
    }
    // The exit status and the end of the output are separate events that may come in either order.
    // With both in, the lines are complete and the reason is known.
    bool waitForEnd() {
        return waitUntil([&] { return exit.has_value() && ended.has_value(); });
    }

    std::unique_ptr<SpawnedProcess> process;
    std::unique_ptr<PipeWriter> input;
    std::unique_ptr<PipeLineReader> output;
    QList<QByteArray> lines;
    std::optional<ProcessExit> exit;
    // Empty while the output is open, then the reader's closing error code, where 0 is a plain end
    // of file.
    std::optional<int> ended;
};

TEST(SpawnedProcessTest, LinesArriveWholeAndTheEndIsReapedWithItsReason) {
    // In the first case "one\n\ntwo\nthree" gives three lines: the blank one is dropped, and
    // "three" is delivered at the end although no newline follows it.
    const struct {
        const char* script;
        QList<QByteArray> lines;
        // The number is an exit status or a signal number, depending on the reason: "exit 3" gives
        // 3, "kill -9" gives SIGKILL.
        ProcessExit exit;
    } cases[] = {
        {"printf 'one\\n\\ntwo\\nthree'", {"one", "two", "three"}, {ProcessExit::Reason::exited, 0}},
        {"echo gone; exit 3", {"gone"}, {ProcessExit::Reason::exited, 3}},
        {"kill -9 $$", {}, {ProcessExit::Reason::signalled, SIGKILL}},
        // Its standard error goes nowhere; the other two are the pipes.
        {"readlink /proc/self/fd/2; echo oops >&2", {"/dev/null"}, {ProcessExit::Reason::exited, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Child child(QString::fromLatin1(c.script));
        ASSERT_TRUE(child.waitForEnd());
        EXPECT_EQ(child.lines, c.lines);
        EXPECT_EQ(*child.exit, c.exit);
        EXPECT_EQ(*child.ended, 0);
        EXPECT_FALSE(child.process->isRunning());
        // A reaped pid can be given to another process, so a signal after the end has to be
        // refused.
        EXPECT_FALSE(child.process->signal(SIGTERM));
    }
}

TEST(SpawnedProcessTest, ALineOfManyMegabytesArrivesWhole) {
    // Six million bytes are far more than a pipe holds, so the line comes in many reads and must
    // be joined. The word after it shows that splitting resumes at the right byte.
    Child child(QStringLiteral("head -c 6000000 /dev/zero | tr '\\0' x; echo; echo after"));
    ASSERT_TRUE(child.waitForEnd());
    ASSERT_EQ(child.lines.size(), 2);
    EXPECT_EQ(child.lines[0].size(), 6000000);
    EXPECT_EQ(child.lines[0].count('x'), 6000000);
    EXPECT_EQ(child.lines[1], "after");
}

TEST(SpawnedProcessTest, ClosingTheInputEndsTheChildThoughALaterChildRuns) {
    Child reader(QStringLiteral("cat; echo done"));
    // Started afterwards, it would hold the pipe open if our ends leaked into it.
    ChildProcess later(QStringLiteral("sleep"), {QStringLiteral("30")});
    later.start();
    EXPECT_EQ(reader.input->write("hello\n"), 0);
    reader.input->close();
    // cat stops only when no write end of its input is left open, so "done" arrives only if the
    // later child holds no copy.
    ASSERT_TRUE(reader.waitForEnd());
    EXPECT_EQ(reader.lines, (QList<QByteArray>{"hello", "done"}));
    EXPECT_EQ(reader.input->write("late\n"), EBADF);
}

TEST(SpawnedProcessTest, WritesToAGoneChildFailAndItDiesOfABrokenPipeItself) {
    // This process ignores SIGPIPE once it has spawned; the child must not inherit that.
    Child writer(QStringLiteral("exec 0<&-; sleep 0.3; echo one; echo two; exit 7"));
    // The reader goes away during the script's 0.3 second sleep, so the first echo already finds a
    // pipe without a reader.
    writer.output.reset();
    ASSERT_TRUE(waitUntil([&] { return writer.exit.has_value(); }));
    // With SIGPIPE ignored, echo would merely fail and the script would run on to "exit 7"; death
    // by the signal shows the default action is back.
    EXPECT_EQ(*writer.exit, (ProcessExit{ProcessExit::Reason::signalled, SIGPIPE}));

    Child gone(QStringLiteral("exit 0"));
    ASSERT_TRUE(gone.waitForEnd());
    EXPECT_EQ(gone.input->write("x\n"), EPIPE);
}

TEST(SpawnedProcessTest, WritersNeverInterleaveTheirLines) {
    Child echo(QStringLiteral("cat"));
    constexpr int writers = 4;
    constexpr int perWriter = 500;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            // Writer 0 sends lines of 3000 "a", writer 3 lines of 3000 "d", so a mixed line can be
            // told by its letters.
            const QByteArray line = QByteArray(3000, char('a' + w)) + '\n';
            for (int i = 0; i < perWriter; ++i)
                echo.input->write(line);
        });
    // The pipe fills up while the lines are read back here.
    EXPECT_TRUE(
        waitUntil([&] { return echo.lines.size() >= writers * perWriter; }, std::chrono::seconds(30)));
    // Joining has to come after the reading. With nobody emptying the output, cat would stall, the
    // input pipe would fill and the writers would block for good.
    for (std::thread& thread : threads)
        thread.join();
    echo.input->close();
    ASSERT_TRUE(echo.waitForEnd());
    ASSERT_EQ(echo.lines.size(), writers * perWriter);
    for (const QByteArray& line : echo.lines)
        EXPECT_EQ(line.count(line.at(0)), 3000);
}

TEST(SpawnedProcessTest, AChildLeftRunningIsKilledAndReapedWithItsOwner) {
    auto started = SpawnedProcess::spawn(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    const pid_t pid = started.process->pid();
    EXPECT_TRUE(QDir(QStringLiteral("/proc/%1").arg(pid)).exists());
    // A killed child that nobody has reaped stays in /proc as a zombie, so a missing folder right
    // after this line means that both steps were finished before the destructor returned.
    started.process.reset();
    EXPECT_FALSE(QDir(QStringLiteral("/proc/%1").arg(pid)).exists());
    EXPECT_THROW(SpawnedProcess::spawn(QStringLiteral("/nonexistent/program"), {}), std::exception);
}

} // namespace
} // namespace sorvel::test
