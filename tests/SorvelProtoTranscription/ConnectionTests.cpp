// One worker as the supervisor sees it: the stand-in over real pipes.

#include "HostFixture.h"
#include "SorvelProto/Transcription/WorkerProcessRegistry.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperError.h"

#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace sorvel::test {
namespace {

using proto::TranscriptionHelperConnection;
using proto::TranscriptionHelperEvents;
using proto::TranscriptionWorkerExit;
using whisper::BatchSessionCommand;
using whisper::BatchSessionEvent;
using whisper::TranscriptionSupervisionError;

struct Collected {
    std::vector<BatchSessionEvent> events;
    bool failed = false;
};

QCoro::Task<Collected> collectEvents(std::shared_ptr<TranscriptionHelperEvents> events) {
    Collected collected;
    for (;;) {
        try {
            auto next = events->next();
            std::optional<BatchSessionEvent> event = co_await next;
            if (!event) break;
            collected.events.push_back(std::move(*event));
        } catch (...) {
            collected.failed = true;
            break;
        }
    }
    co_return collected;
}

BatchSessionCommand prepareCommand(const QUuid& id = QUuid::createUuid()) {
    return {BatchSessionCommand::currentVersion, id, BatchSessionCommand::Prepare{}};
}

bool isInterrupted(const std::function<void()>& send) {
    try {
        send();
    } catch (const TranscriptionSupervisionError& error) {
        return error.kind() == TranscriptionSupervisionError::Case::interrupted;
    }
    return false;
}

class ConnectionTest : public HostTest {
protected:
    TranscriptionHelperConnection launch(QStringList arguments, double grace = 5) {
        return runTask(standIn(std::move(arguments), grace).launch({}));
    }
};

TEST_F(ConnectionTest, EventsAreTheOutputsLinesUntilItEndsOrALineIsNoEvent) {
    const struct {
        const char* script;
        std::vector<std::size_t> kinds; // variant index of each event: 0 phase, 1 terminal
        bool failed;
    } cases[] = {
        // An empty line between two events is skipped.
        {"launched,blank,ready,prepared", {0, 0, 1}, false},
        // A last line without its line feed still counts.
        {"launched,partial-result", {0, 1}, false},
        // Nothing after a line that is no event, though the worker goes on writing.
        {"launched,malformed,ready,prepared", {0}, true},
        // A transcript's terminal of several megabytes on one line.
        {"big-result=5", {1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TranscriptionHelperConnection connection = launch({QString::fromLatin1(c.script)});
        connection.send(prepareCommand());
        // The stand-in ends at the end of its input, and its output with it.
        connection.closeInput();
        const Collected collected = runTask(collectEvents(connection.events));
        ASSERT_EQ(collected.events.size(), c.kinds.size());
        for (std::size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(collected.events[i].value.index(), c.kinds[i]);
        EXPECT_EQ(collected.failed, c.failed);
        runTask(connection.terminate());
    }
    const TranscriptionHelperConnection big = launch({QStringLiteral("big-result=5")});
    big.send(prepareCommand());
    big.closeInput();
    const Collected collected = runTask(collectEvents(big.events));
    const auto& terminal = std::get<BatchSessionEvent::Terminal>(collected.events.at(0).value);
    const auto& transcription =
        std::get<whisper::BatchTranscriptionTerminal::Transcription>(terminal.terminal.value);
    EXPECT_EQ(transcription.result.text.size(), 5 << 20);
}

TEST_F(ConnectionTest, SendingToAClosedInputOrAGoneWorkerIsInterrupted) {
    TranscriptionHelperConnection open = launch({});
    open.closeInput();
    open.closeInput();
    EXPECT_TRUE(isInterrupted([&] { open.send(prepareCommand()); }));
    // The closed input ends the stand-in by itself.
    EXPECT_EQ(runTask(open.waitForExit()),
              (TranscriptionWorkerExit{TranscriptionWorkerExit::Reason::exit, 0}));

    // The write meets a broken pipe: an error, not SIGPIPE for this process.
    TranscriptionHelperConnection gone = launch({QStringLiteral("exit=0")});
    gone.send(prepareCommand());
    runTask(gone.waitForExit());
    EXPECT_TRUE(isInterrupted([&] { gone.send(prepareCommand()); }));
}

TEST_F(ConnectionTest, AWorkerThatStopsReadingNeverHoldsTheSenderUp) {
    const QString log = home.path() + QStringLiteral("/commands.log");
    const TranscriptionHelperConnection connection = launch({QStringLiteral("--log=") + log});
    const qint32 pid = connection.processIdentifier;
    connection.send(prepareCommand());
    ASSERT_TRUE(runTask(connection.events->next()).has_value());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);

    // Far more than the pipe holds. Should a send wait for the stopped worker, the watchdog kills
    // it, which ends the wait with a broken pipe instead of a hung test.
    std::vector<QUuid> ids(3000);
    for (QUuid& id : ids)
        id = QUuid::createUuid();
    std::atomic<bool> sent = false;
    std::atomic<bool> killed = false;
    std::thread watchdog([&] {
        for (int i = 0; i < 400 && !sent; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (sent) return;
        killed = true;
        ::kill(pid, SIGKILL);
    });
    for (const QUuid& id : ids)
        if (isInterrupted([&] { connection.send(prepareCommand(id)); })) break;
    sent = true;
    watchdog.join();
    ASSERT_FALSE(killed) << "a send waited for the worker to read";

    // Once it reads again every line reaches it whole and in order, then the end of its input.
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    connection.closeInput();
    EXPECT_TRUE(isInterrupted([&] { connection.send(prepareCommand()); })) << "closed, though not yet drained";
    EXPECT_EQ(runTask(connection.waitForExit(), std::chrono::seconds(60)),
              (TranscriptionWorkerExit{TranscriptionWorkerExit::Reason::exit, 0}));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(ids.size()) + 2) << "the first command, each sent one and the last line feed";
    for (std::size_t i = 0; i < ids.size(); ++i)
        ASSERT_TRUE(lines[qsizetype(i) + 1].toUpper().contains(ids[i].toString(QUuid::WithoutBraces).toUpper().toUtf8()))
            << i << ": " << lines[qsizetype(i) + 1].toStdString();
}

TEST_F(ConnectionTest, ExitsAreRecordedOnceAndTerminationKillsAfterTheGrace) {
    const struct {
        QStringList arguments;
        bool terminate;
        double advance;
        TranscriptionWorkerExit exit;
    } cases[] = {
        // Its own end, with its code.
        {{QStringLiteral("launched,exit=3")}, false, 0, {TranscriptionWorkerExit::Reason::exit, 3}},
        // SIGTERM ends a worker that keeps the default.
        {{QStringLiteral("--stay")}, true, 0, {TranscriptionWorkerExit::Reason::signal, 15}},
        // One that ignores it is killed once the grace has run out.
        {{QStringLiteral("--stay"), QStringLiteral("--ignore-term")},
         true,
         5,
         {TranscriptionWorkerExit::Reason::signal, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        trace.lines->clear();
        const TranscriptionHelperConnection connection = launch(c.arguments);
        connection.send(prepareCommand());
        // Its first answer: it has set its signals up by then.
        ASSERT_TRUE(runTask(connection.events->next()).has_value());
        std::optional<TranscriptionWorkerExit> first;
        std::optional<TranscriptionWorkerExit> second;
        std::optional<TranscriptionWorkerExit> terminated;
        auto waitInto = [](TranscriptionHelperConnection worker, bool terminate,
                           std::optional<TranscriptionWorkerExit>& into) -> QCoro::Task<> {
            auto ending = terminate ? worker.terminate() : worker.waitForExit();
            into = co_await ending;
        };
        auto waitingFirst = waitInto(connection, false, first);
        auto waitingSecond = waitInto(connection, false, second);
        auto stopping = waitInto(connection, c.terminate, terminated);
        if (c.advance > 0) {
            // Still running through the grace.
            spin(std::chrono::milliseconds(300));
            EXPECT_FALSE(first.has_value());
            clock.advance(c.advance);
        }
        ASSERT_TRUE(waitUntil([&] { return first && second && terminated; })) << trace.text();
        EXPECT_EQ(*first, c.exit);
        EXPECT_EQ(*second, c.exit);
        EXPECT_EQ(*terminated, c.exit);
        // Terminating an ended worker gives its end at once.
        EXPECT_EQ(runTask(connection.terminate(), std::chrono::seconds(1)), c.exit);
        EXPECT_EQ(*trace.lines, QStringList{QStringLiteral("worker.exit kind=session reason=%1 code=%2")
                                                .arg(c.exit.reasonText())
                                                .arg(c.exit.status)});
    }
}

TEST_F(ConnectionTest, TheMarkerLivesAsLongAsTheWorker) {
    const TranscriptionHelperConnection connection = launch({QStringLiteral("--stay")});
    const QString marker = markerOf(connection.processIdentifier);
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto recorded = proto::WorkerProcessRegistry::Marker::decode(file.readAll());
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->pid, connection.processIdentifier);
    EXPECT_EQ(recorded->executable, QFileInfo(standInPath()).canonicalFilePath());
    EXPECT_EQ(recorded->parentPid, qint32(::getpid()));
    EXPECT_TRUE(recorded->parentStartTime.has_value());
    runTask(connection.terminate());
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ConnectionTest, NoWorkerStartsWithoutARunnableExecutableOrOnceStopped) {
    const QString plain = home.path() + QStringLiteral("/not-a-program");
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    for (const QString& executable : {home.path() + QStringLiteral("/missing"), plain}) {
        const auto client =
            proto::TranscriptionHelperClient::live(executable, {}, 5, trace.sink(), clock.clock().sleep);
        try {
            runTask(client.launch({}));
            ADD_FAILURE() << "started " << executable.toStdString();
        } catch (const TranscriptionSupervisionError& error) {
            EXPECT_EQ(error.kind(), TranscriptionSupervisionError::Case::workerUnavailable);
        }
    }
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(runTask(standIn({}).launch(stop.get_token())), whisper::CancellationError);
    EXPECT_FALSE(QDir(markerFolder()).exists());
    EXPECT_TRUE(trace.lines->isEmpty());
}

} // namespace
} // namespace sorvel::test
