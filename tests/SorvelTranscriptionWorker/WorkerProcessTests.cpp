/*
 * Runs the built worker as a child process and checks its line protocol from outside: JSON
 * commands go in on standard input, JSON events come back on standard output, and the exit code or
 * signal tells how the session ended. Worker drives it directly through QProcess, while
 * ShellWorker puts a shell and a FIFO in between for tests that arrange descriptors or signals. A
 * prepare has to succeed before a transcribe can; without it the answer is runtimeUnavailable.
 * Tests that prepare a model first store a manifest address in the defaults under the test's HOME,
 * which the child shares through its environment.
 */
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/BatchSessionEvent.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "WhisperFixture.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QFile>
#include <QProcess>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::test {
namespace {

using namespace whisper;

// Expected events are compared as whole byte strings, so the worker has to echo an id in this same
// upper-case form.
const QByteArray prepareID = "9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15";
const QByteArray transcribeID = "5D0B7E21-C3A4-4F96-8E1D-62A9F0C4B37E";

QString workerPath() {
    return buildDirectory() + QStringLiteral("/libexec/sorvel/SorvelTranscriptionWorker");
}

// Builds one line of the protocol. The operation is inserted as raw JSON, so a cancel passed in
// comes out as {"version":3,"requestID":"...","operation":{"cancel":{}}} and a line feed. Version
// 3 is the one the worker accepts; a test passes 2 to be refused.
QByteArray command(const QByteArray& id, const QByteArray& operation, int version = 3) {
    return "{\"version\":" + QByteArray::number(version) + ",\"requestID\":\"" + id +
           "\",\"operation\":" + operation + "}\n";
}

// The worker over real pipes, with the test's own HOME; its output kept as lines.
class Worker {
public:
    explicit Worker(const TestHome& home) {
        m_process.setProgram(workerPath());
        QStringList environment = QProcess::systemEnvironment();
        // Appended after the system's entries because QProcess lets the later of two equal names
        // win, so the test's HOME replaces the real one.
        environment.append(home.environment());
        m_process.setEnvironment(environment);
        // Connected before the start, so no output can be missed. The handler runs only while the
        // event loop does, which is why the tests go through the waiting methods below before they
        // look at lines.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_buffer += m_process.readAllStandardOutput();
            // Output arrives in pieces that do not follow the lines. With "ab\ncd" in the buffer,
            // "ab" moves to lines and "cd" stays until its own line feed arrives.
            for (qsizetype end; (end = m_buffer.indexOf('\n')) >= 0;) {
                lines.append(m_buffer.left(end));
                m_buffer.remove(0, end + 1);
            }
        });
        m_process.start();
        EXPECT_TRUE(m_process.waitForStarted());
    }
    // A failed ASSERT leaves the test early with the worker still running, so it is killed and
    // waited for here.
    ~Worker() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Only queues the bytes in QProcess; they go out as the event loop runs, so a send needs one
    // of the waits after it.
    void send(const QByteArray& bytes) { m_process.write(bytes); }
    // QProcess closes the pipe once everything queued has been written, so a close right after a
    // send loses nothing.
    void closeInput() { m_process.closeWriteChannel(); }
    // Looks at the newest line only. The match should describe a line after which the worker falls
    // silent, since two lines arriving together would hide the first.
    bool waitForLine(const std::function<bool(const QByteArray&)>& match, std::chrono::milliseconds timeout) {
        return waitUntil([&] { return !lines.isEmpty() && match(lines.last()); }, timeout);
    }
    // Counts the lines since the list was last cleared, not since the worker started.
    bool waitForLines(qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return waitUntil([&] { return lines.size() >= count; }, timeout);
    }
    // Its exit code once it ended normally; -1 otherwise.
    int waitForExit() {
        if (!waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, std::chrono::seconds(5)))
            return -1;
        // The process can be over before its last output has been handled. The short spin lets the
        // handler split that output into lines; anything read after it goes to the buffer unsplit
        // and shows up in unterminated.
        spin(std::chrono::milliseconds(10));
        m_buffer += m_process.readAllStandardOutput();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // What was not split off as a line. A test that expects silence checks this as well as lines,
    // because half a line would show only here.
    [[nodiscard]] QByteArray unterminated() const { return m_buffer; }

    // Kept without the line feed. Tests clear the list between requests, so that counts and
    // positions refer to one request.
    QList<QByteArray> lines;

private:
    QProcess m_process;
    QByteArray m_buffer;
};

class WorkerProcessTest : public HomeTest {};

TEST_F(WorkerProcessTest, EndOfInputExitsCleanlyWithoutOutput) {
    Worker worker(home);
    // Lines of nothing but white space are skipped rather than refused as bad commands, and a
    // cancel with no work running gets no answer either.
    worker.send("\n  \r\n");
    worker.send(command(prepareID, "{\"cancel\":{}}"));
    worker.closeInput();
    EXPECT_EQ(worker.waitForExit(), 0);
    EXPECT_TRUE(worker.lines.isEmpty());
    EXPECT_TRUE(worker.unterminated().isEmpty());
}

// Fault mended: when the whole session ended before the event loop ran (a cancel line and the end
// of input already waiting in the pipe), the worker's exit was lost and it waited for ever,
// holding the host's slot. On one CPU about a quarter of such runs hung.
TEST_F(WorkerProcessTest, ASessionOverBeforeTheEventLoopRunsStillExits) {
    const QString input = home.path() + QStringLiteral("/input");
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(command(prepareID, "{\"cancel\":{}}"));
    file.close();
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // Finds the first CPU this process may use, as CPU 0 can be outside the set, for example in a
    // container. The loop ends because a running process has at least one CPU allowed.
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed))
        ++cpu;
    QStringList environment = QProcess::systemEnvironment();
    environment.append(home.environment());
    // One pass proves little, since the order depends on scheduling. If a quarter of the runs
    // hang, 40 runs in a row all end by luck about once in 100,000 times.
    for (int run = 0; run < 40; ++run) {
        QProcess worker;
        worker.setProgram(workerPath());
        worker.setEnvironment(environment);
        // With a file as input, the cancel line and the end of input are both there before the
        // worker reads its first byte.
        worker.setStandardInputFile(input);
        // Runs in the child between fork and exec, so only the worker is pinned to the one CPU and
        // the test keeps its own set.
        worker.setChildProcessModifier([cpu] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            ::sched_setaffinity(0, sizeof one, &one);
        });
        worker.start();
        ASSERT_TRUE(worker.waitForFinished(5000)) << "run " << run << " did not end";
        EXPECT_EQ(worker.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(worker.exitCode(), 0);
    }
}

TEST_F(WorkerProcessTest, ALastLineWithoutLineFeedIsStillACommand) {
    Worker worker(home);
    // Cuts off the line feed that command adds, so only the end of input can complete the line.
    // The answer carries the request's id, which proves that the line was parsed.
    worker.send(command(transcribeID, "{\"transcribe\":{\"audioPath\":\"\\/a.wav\"}}").chopped(1));
    worker.closeInput();
    EXPECT_EQ(worker.waitForExit(), 0);
    EXPECT_EQ(worker.lines,
              QList<QByteArray>{"{\"terminal\":{\"requestID\":\"" + transcribeID +
                                "\",\"terminal\":{\"failure\":{\"_0\":\"runtimeUnavailable\"}}}}"});
}

TEST_F(WorkerProcessTest, RefusalsKeepTheSessionAndABadLineEndsIt) {
    // Bad in three different ways: not JSON, a version other than 3, and a line of 3 MiB before
    // its line feed.
    const std::vector<std::pair<const char*, QByteArray>> badLines = {
        {"garbage", "\x01\xff garbage {\n"},
        {"version 2", command(prepareID, "{\"prepare\":{}}", 2)},
        {"over-long", QByteArray(3 << 20, 'x') + "\n"},
    };
    for (const auto& [name, line] : badLines) {
        SCOPED_TRACE(name);
        Worker worker(home);
        worker.send(command(transcribeID, "{\"transcribe\":{\"audioPath\":\"\\/nowhere.wav\"}}"));
        // The refusal is awaited before the bad line goes out, which shows that a refused request
        // alone leaves the session open.
        ASSERT_TRUE(worker.waitForLines(1));
        EXPECT_EQ(worker.lines[0], "{\"terminal\":{\"requestID\":\"" + transcribeID +
                                       "\",\"terminal\":{\"failure\":{\"_0\":\"runtimeUnavailable\"}}}}");
        worker.send(line);
        worker.send(command(prepareID, "{\"prepare\":{}}"));
        // The input is never closed here, so the bad line alone has to end the worker, and with
        // code 0. The prepare sent after it must get no answer: the list below ends with the
        // sessionFailure.
        EXPECT_EQ(worker.waitForExit(), 0);
        EXPECT_EQ(worker.lines,
                  (QList<QByteArray>{worker.lines[0], "{\"sessionFailure\":{\"_0\":\"invalidCommand\"}}"}));
    }
}

TEST_F(WorkerProcessTest, PreparesFromTheMirrorAndTranscribesAGeneratedFile) {
    // Declared before the worker and so destroyed after it: the mirror lives as long as the
    // process that was pointed at its manifest.
    WhisperMirror mirror;
    {
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(WhisperRuntimeConfiguration::manifestOverrideKey),
                           mirror.manifestURL().toString());
        // The worker is a separate process and can see only what has left this one, so the value
        // is synced before the worker starts.
        defaults->sync();
    }
    const QString audio = home.path() + QStringLiteral("/speech.wav");
    // Makes a real Russian speech file, so the espeak-ng program has to be installed where the
    // test runs.
    ChildProcess::run(QStringLiteral("espeak-ng"),
                      {QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-w"), audio,
                       QStringLiteral("Добрый день, начинаем совещание.")});

    Worker worker(home);
    worker.send(command(prepareID, "{\"prepare\":{}}"));
    const QByteArray prepared =
        "{\"terminal\":{\"requestID\":\"" + prepareID + "\",\"terminal\":{\"prepared\":{}}}}";
    // Any terminal ends the wait, a failure included. A failed prepare is then reported at once
    // with all its lines instead of after 30 seconds.
    ASSERT_TRUE(worker.waitForLine([&](const QByteArray& line) { return line.contains("\"terminal\""); },
                                   std::chrono::seconds(30)))
        << worker.lines.join('\n').toStdString();
    // Builds the exact bytes of a phase event; the body is raw JSON and is inserted as it stands.
    const auto phase = [&](const QByteArray& id, const char* body) {
        return "{\"phase\":{\"requestID\":\"" + id + "\",\"phase\":" + body + "}}";
    };
    // At least launched, runtimeReady and the terminal must be there, and the positions used below
    // rely on it.
    ASSERT_GE(worker.lines.size(), 3);
    EXPECT_EQ(worker.lines.first(), phase(prepareID, "{\"launched\":{}}"));
    EXPECT_EQ(worker.lines.last(), prepared);
    EXPECT_EQ(worker.lines[worker.lines.size() - 2], phase(prepareID, "{\"runtimeReady\":{}}"));
    // Takes what lies between the fixed first line and the last two. Of 6 lines these are indexes
    // 1 to 3, leaving out 0, 4 and 5.
    for (const auto& line : worker.lines.mid(1, worker.lines.size() - 3)) {
        // std::get throws when the event is not a phase, so a line of another kind in this range
        // fails the test too.
        const auto event = std::get<BatchSessionEvent::Phase>(BatchSessionEvent::decode(line).value);
        EXPECT_TRUE(std::holds_alternative<BatchTranscriptionPhase::Provisioning>(event.phase.value) ||
                    std::holds_alternative<BatchTranscriptionPhase::RuntimePreparing>(event.phase.value))
            << line.toStdString();
    }

    worker.lines.clear();
    // dump() gives the path as a JSON string with its quotes and escapes, so none are written
    // around it here.
    worker.send(command(transcribeID,
                        "{\"transcribe\":{\"audioPath\":" +
                            QByteArray::fromStdString(nlohmann::json(audio.toStdString()).dump()) + "}}"));
    ASSERT_TRUE(worker.waitForLine([&](const QByteArray& line) { return line.contains("\"terminal\""); },
                                   std::chrono::seconds(30)));
    // One decoding event, finalizing and the terminal are the least a finished transcription
    // reports.
    ASSERT_GE(worker.lines.size(), 3);
    EXPECT_EQ(worker.lines[worker.lines.size() - 2], phase(transcribeID, "{\"finalizing\":{}}"));
    // Leaves out the last two lines, finalizing and the terminal; everything before them has to be
    // a decoding event, or std::get throws.
    for (const auto& line : worker.lines.mid(0, worker.lines.size() - 2)) {
        const auto event = std::get<BatchSessionEvent::Phase>(BatchSessionEvent::decode(line).value);
        const double progress = std::get<BatchTranscriptionPhase::Decoding>(event.phase.value).progress;
        EXPECT_TRUE(progress >= 0 && progress <= 1) << line.toStdString();
    }
    // For this short recording the first decoding event already stands at the full value. The
    // comparison is by bytes, so the number must be written 1.0 and not 1.
    EXPECT_EQ(worker.lines.first(), phase(transcribeID, "{\"decoding\":{\"progress\":1.0}}"));
    const auto end =
        std::get<BatchSessionEvent::Terminal>(BatchSessionEvent::decode(worker.lines.last()).value);
    EXPECT_EQ(end.requestID, QUuid::fromString(QLatin1String(transcribeID)));
    // Only the kind of result is checked; the recognised text is not compared.
    EXPECT_TRUE(std::holds_alternative<BatchTranscriptionTerminal::Transcription>(end.terminal.value))
        << worker.lines.last().toStdString();

    worker.lines.clear();
    // Uses the id of the earlier prepare for a transcribe, so an id is not bound to one operation.
    // The missing file is refused for this request alone, and the session stays open for the
    // shutdown below.
    worker.send(command(prepareID, "{\"transcribe\":{\"audioPath\":\"\\/missing.wav\"}}"));
    ASSERT_TRUE(worker.waitForLines(1));
    EXPECT_EQ(worker.lines[0], "{\"terminal\":{\"requestID\":\"" + prepareID +
                                   "\",\"terminal\":{\"failure\":{\"_0\":\"unsupportedAudio\"}}}}");
    // A shutdown ends the worker although its input is still open, and it writes no line of its
    // own: the count stays at 1.
    worker.send(command("11111111-2222-4333-8444-555555555555", "{\"shutdown\":{}}"));
    EXPECT_EQ(worker.waitForExit(), 0);
    EXPECT_EQ(worker.lines.size(), 1);
}

// Fault mended: a file no decoder can read failed as transcriptionFailed, which ends the session,
// so one damaged import left the model stopped for every later record. It is refused as
// unsupported audio and the same session transcribes the next file.
TEST_F(WorkerProcessTest, AFileThatIsNotAudioFailsAloneAndTheSessionGoesOn) {
    WhisperMirror mirror;
    {
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(WhisperRuntimeConfiguration::manifestOverrideKey),
                           mirror.manifestURL().toString());
        defaults->sync();
    }
    const QString speech = home.path() + QStringLiteral("/speech.wav");
    ChildProcess::run(QStringLiteral("espeak-ng"),
                      {QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-w"), speech,
                       QStringLiteral("Добрый день, начинаем совещание.")});
    // Content of no use to a decoder in three forms: bytes without structure, readable text, and
    // nothing at all.
    const struct {
        const char* name;
        QByteArray bytes;
    } damaged[] = {
        {"random bytes", noiseBytes(30000)},
        {"a text file", QByteArray("это не звук\n").repeated(200)},
        {"an empty file", QByteArray()},
    };
    const auto path = [](const QString& file) {
        return QByteArray::fromStdString(nlohmann::json(file.toStdString()).dump());
    };
    const auto terminal = [](const QByteArray& line) { return line.contains("\"terminal\""); };

    Worker worker(home);
    worker.send(command(prepareID, "{\"prepare\":{}}"));
    ASSERT_TRUE(worker.waitForLine(terminal, std::chrono::seconds(30))) << worker.lines.join('\n').toStdString();
    // The wait above accepts any terminal, so this makes sure the model is really ready. Without
    // it the refusals below could come from a missing runtime and say nothing about the files.
    ASSERT_TRUE(worker.lines.last().contains("\"prepared\"")) << worker.lines.last().toStdString();
    for (const auto& row : damaged) {
        SCOPED_TRACE(row.name);
        const QString file = home.path() + QStringLiteral("/импорт.mp3");
        QFile out(file);
        // Each row writes over the same path. Nothing may be left of the row before it, which can
        // be longer: 30000 random bytes come ahead of 4200 bytes of text.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(row.bytes);
        out.close();
        worker.lines.clear();
        worker.send(command(transcribeID, "{\"transcribe\":{\"audioPath\":" + path(file) + "}}"));
        ASSERT_TRUE(worker.waitForLine(terminal, std::chrono::seconds(30)));
        EXPECT_EQ(worker.lines.last(), "{\"terminal\":{\"requestID\":\"" + transcribeID +
                                           "\",\"terminal\":{\"failure\":{\"_0\":\"unsupportedAudio\"}}}}");
    }

    worker.lines.clear();
    // Sent without a second prepare: the model loaded at the start has to be still usable after
    // three refused files.
    worker.send(command(prepareID, "{\"transcribe\":{\"audioPath\":" + path(speech) + "}}"));
    ASSERT_TRUE(worker.waitForLine(terminal, std::chrono::seconds(30)));
    const auto end = std::get<BatchSessionEvent::Terminal>(BatchSessionEvent::decode(worker.lines.last()).value);
    EXPECT_TRUE(std::holds_alternative<BatchTranscriptionTerminal::Transcription>(end.terminal.value))
        << worker.lines.last().toStdString();
    worker.send(command("11111111-2222-4333-8444-555555555555", "{\"shutdown\":{}}"));
    EXPECT_EQ(worker.waitForExit(), 0);
}

// Tells whether a process has ended by reading its state from /proc, because the caller is not the
// parent of that process and cannot wait for it. A zombie (Z) counts as gone, since it has ended
// and only waits to be reaped.
bool isGone(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    // The state letter follows the process name, which stands in parentheses and may itself hold
    // spaces or a ")". Searching from the end finds the right one: in "41 (a) b) Z 1" the letter
    // is two places after the last ")". Without any ")" there is no process entry to read, and it
    // counts as gone.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z" || text.mid(close + 2, 1) == "X";
}

TEST_F(WorkerProcessTest, EndsItselfWhenItsParentIsKilled) {
    // The worker's parent is a shell between it and the test; its input a FIFO that never ends.
    const QString fifo = home.path() + QStringLiteral("/input");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Opening a FIFO for reading and writing does not block, and while this descriptor is open the
    // worker never sees the end of its input. O_CLOEXEC keeps the shell and the worker from
    // getting copies of it.
    const int holder = ::open(fifo.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    QProcess shell;
    QStringList environment = QProcess::systemEnvironment();
    environment.append(home.environment());
    shell.setEnvironment(environment);
    // The arguments after the script become $0, the worker's path, and $1, the FIFO. $$ names the
    // shell as the parent, $! prints the pid of the worker in the background, and wait keeps the
    // shell alive until it is killed.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("SORVEL_WORKER_PARENT_PID=$$ \"$0\" < \"$1\" & echo $!; wait"), workerPath(),
                 fifo});
    ASSERT_TRUE(shell.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return shell.canReadLine(); }, std::chrono::seconds(5)));
    const pid_t worker = shell.readLine().trimmed().toInt();
    ASSERT_GT(worker, 0);
    // The worker has to be seen running on while its parent lives; otherwise its absence later
    // would prove nothing about the kill.
    spin(std::chrono::milliseconds(200));
    EXPECT_FALSE(isGone(worker));

    ::kill(pid_t(shell.processId()), SIGKILL);
    shell.waitForFinished();
    // The FIFO is still held open here, so the end of input cannot be what stops the worker.
    EXPECT_TRUE(waitUntil([&] { return isGone(worker); }, std::chrono::milliseconds(2500)));
    // Cleans up after a failed check, as no QProcess owns this worker and it would outlive the
    // test.
    if (!isGone(worker)) ::kill(worker, SIGKILL);
    ::close(holder);
}

// The application that named itself ended while the worker was still loading: by the time the
// worker looks, it has been adopted, and it must not take its new parent for the application.
TEST_F(WorkerProcessTest, ANamedParentGoneBeforeTheWatchStartsEndsTheWorker) {
    QProcess gone;
    // A shell that prints its own pid and ends supplies the number of a process that really
    // existed and is over before the worker starts.
    gone.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    ASSERT_TRUE(gone.waitForFinished());
    const QByteArray ended = gone.readAllStandardOutput().trimmed();
    ASSERT_FALSE(ended.isEmpty());
    QProcess worker;
    QStringList environment = QProcess::systemEnvironment();
    environment.append(home.environment());
    environment.append(QStringLiteral("SORVEL_WORKER_PARENT_PID=") + QString::fromLatin1(ended));
    worker.setEnvironment(environment);
    worker.start(workerPath());
    ASSERT_TRUE(worker.waitForStarted());
    // Its input stays open: only the missing parent can end it.
    EXPECT_TRUE(worker.waitForFinished(5000));
    // CrashExit is how QProcess reports death by a signal, so the worker must not leave through a
    // normal exit here.
    EXPECT_EQ(worker.exitStatus(), QProcess::CrashExit);
}

// Runs the worker from a shell, its input the FIFO given back; the shell prints what it reports.
class ShellWorker {
public:
    // The script sees the worker's path as $0 and the FIFO as $1, and decides itself how to
    // connect them. The checks are EXPECT because ASSERT returns from the function, which a
    // constructor does not allow.
    ShellWorker(const TestHome& home, const QString& script) {
        const QString path = home.path() + QStringLiteral("/input");
        EXPECT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        // Open for both directions, so the open does not wait for the worker, and a test can write
        // before the worker has opened its end. Without O_CLOEXEC the shell would hold a copy, and
        // closeInput would not bring the end of input.
        fifo = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
        QStringList environment = QProcess::systemEnvironment();
        environment.append(home.environment());
        shell.setEnvironment(environment);
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, workerPath(), path});
        EXPECT_TRUE(shell.waitForStarted());
    }
    // Closing the FIFO first lets a worker that is still reading reach the end of its input, even
    // when it is a child of the shell and the kill does not hit it.
    ~ShellWorker() {
        if (fifo >= 0) ::close(fifo);
        shell.kill();
        shell.waitForFinished();
    }
    void closeInput() {
        ::close(fifo);
        // Marks it closed, so the destructor does not close a number that may by then belong to
        // another file.
        fifo = -1;
    }

    int fifo = -1;
    QProcess shell;
};

// The worker's output goes into a pipe to true, which exits without reading it. Descriptor 3 is a
// copy of the shell's own output and carries the status line around that pipe.
TEST_F(WorkerProcessTest, AWriteToAClosedOutputEndsItByTheBrokenPipeSignal) {
    // The shell ignores SIGPIPE, as the application does; the worker must not inherit that.
    ShellWorker worker(
        home, QStringLiteral("trap '' PIPE; exec 3>&1; (\"$0\" < \"$1\"; echo \"status $?\" >&3) | true"));
    // Gives true time to exit; before that the pipe still has a reader and the write would
    // succeed.
    spin(std::chrono::milliseconds(300));
    const QByteArray line = command(transcribeID, "{\"transcribe\":{\"audioPath\":\"\\/a.wav\"}}");
    ASSERT_EQ(::write(worker.fifo, line.constData(), size_t(line.size())), line.size());
    worker.closeInput();
    ASSERT_TRUE(worker.shell.waitForFinished(5000));
    // A shell reports death by a signal as 128 plus its number, so with SIGPIPE being 13 the line
    // reads "status 141".
    EXPECT_EQ(worker.shell.readAllStandardOutput().trimmed(),
              QByteArray("status ") + QByteArray::number(128 + SIGPIPE));
}

TEST_F(WorkerProcessTest, ProtocolLeavesOnAPrivateCopyOfStandardOutput) {
    // Whatever a library prints to fd 1 goes to /dev/null; the events still reach the pipe.
    ShellWorker worker(home, QStringLiteral("exec \"$0\" < \"$1\""));
    // exec replaces the shell with the worker under the same pid, so the shell's process id leads
    // to the worker's descriptors.
    const QString output = QStringLiteral("/proc/%1/fd/1").arg(worker.shell.processId());
    EXPECT_TRUE(waitUntil([&] { return QFile::symLinkTarget(output) == QStringLiteral("/dev/null"); }));
    const QByteArray line = command(transcribeID, "{\"transcribe\":{\"audioPath\":\"\\/a.wav\"}}");
    ASSERT_EQ(::write(worker.fifo, line.constData(), size_t(line.size())), line.size());
    worker.closeInput();
    ASSERT_TRUE(worker.shell.waitForFinished(5000));
    EXPECT_EQ(worker.shell.exitCode(), 0);
    // The whole output is compared, so one stray byte on the pipe besides the event would fail
    // this.
    EXPECT_EQ(worker.shell.readAllStandardOutput(),
              "{\"terminal\":{\"requestID\":\"" + transcribeID +
                  "\",\"terminal\":{\"failure\":{\"_0\":\"runtimeUnavailable\"}}}}\n");
}

// Fault mended: started with fd 1 closed, the worker opened /dev/null onto it and closed it again,
// so its protocol lines went into Qt's eventfd; with fd 0 closed the reader read that eventfd.
// Every closed standard descriptor is now /dev/null before anything opens a file.
TEST_F(WorkerProcessTest, ClosedStandardDescriptorsBecomeTheNullDevice) {
    // A worker whose input is closed reads /dev/null and ends at once, too soon to be looked at:
    // there the clean end is what shows it; where the input stays, its descriptors are looked at.
    const struct {
        const char* name;
        const char* redirections;
        // The descriptor to look up in /proc while the worker waits for input, or -1 when it ends
        // too soon for that.
        int descriptor;
        bool answers;
    } cases[] = {
        {"input closed", "<&-", -1, false},
        {"output closed", "<\"$1\" >&-", 1, false},
        {"error closed", "<\"$1\" 2>&-", 2, true},
        {"all three closed", "<&- >&- 2>&-", -1, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The FIFO of the row before is still there, and mkfifo fails on a name that exists.
        QFile::remove(home.path() + QStringLiteral("/input"));
        ShellWorker worker(home, QStringLiteral("exec \"$0\" ") + QLatin1String(row.redirections));
        if (row.descriptor >= 0) {
            const QString descriptor =
                QStringLiteral("/proc/%1/fd/%2").arg(worker.shell.processId()).arg(row.descriptor);
            EXPECT_TRUE(waitUntil([&] {
                return QFile::symLinkTarget(descriptor) == QStringLiteral("/dev/null");
            })) << QFile::symLinkTarget(descriptor).toStdString();
        }
        const QByteArray line = command(transcribeID, "{\"transcribe\":{\"audioPath\":\"\\/a.wav\"}}");
        // Succeeds even when the worker never opens the FIFO, because this end is open for reading
        // as well and so the pipe has a reader.
        ASSERT_EQ(::write(worker.fifo, line.constData(), size_t(line.size())), line.size());
        worker.closeInput();
        // With its input at /dev/null the session ends at once; otherwise at the FIFO's end.
        ASSERT_TRUE(worker.shell.waitForFinished(5000));
        EXPECT_EQ(worker.shell.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(worker.shell.exitCode(), 0);
        // Only a worker whose output was open answers the request, on that output.
        EXPECT_EQ(worker.shell.readAllStandardOutput().contains("\"terminal\""), row.answers);
    }
}

} // namespace
} // namespace sorvel::test
