// The local model server as a real child process: the stand-in llama-server, started, probed,
// shared, replaced, stopped and ended with the application.

#include "LocalModelFixture.h"
#include "SorvelProto/LocalModel/LlamaServerOwner.h"
#include "SorvelProto/LocalModel/LocalModelEngine.h"
#include "SorvelProto/LocalModel/LoopbackPort.h"
#include "SorvelProto/LocalModel/VerifiedModelFiles.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace sorvel::test {
namespace {

using proto::LocalModel;

// Adds a plain HTTP request that goes past LocalModel, to see what the server itself lets through,
// and a way to let manual time pass while the model's own work keeps up.
class LocalModelServerTest : public LocalModelTest {
protected:
    // The status a chat request with these headers gets from the server on the port.
    static int chatStatus(int port, const QList<std::pair<QByteArray, QByteArray>>& headers) {
        QNetworkAccessManager network;
        // A proxy set for the machine must not come between the test and the loopback port.
        network.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(port)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply* reply = network.post(request, QByteArray("{}"));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        // Without an HTTP answer the attribute is empty and the status reads 0, which no expected
        // status equals. A request the double accepts also uses up one line of its script; with an
        // empty script it gets 200.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        delete reply;
        return status;
    }

    // Advances the manual clock in idle-check steps, letting the watch run after each.
    void advance(std::chrono::seconds total) {
        // Rounds up to whole steps of 15 s: 105 s is seven steps, and so would 100 s be. A single
        // jump would not do, since whatever wakes on the clock has to run and set its next wait
        // before the time moves on.
        for (auto passed = std::chrono::seconds(0); passed < total; passed += std::chrono::seconds(15)) {
            manual.advance(std::chrono::seconds(15));
            spin(std::chrono::milliseconds(20));
        }
    }
};

// All three places are filled at first and the winner is taken away before the next look, so each
// result shows the order and not merely that a file was found.
TEST_F(LocalModelServerTest, TheEngineIsLookedForInLibexecThenResourcesThenPath) {
    const QString root = home.path() + QStringLiteral("/engines");
    const auto place = [&](const QString& folder, bool executable) {
        QDir().mkpath(root + folder);
        const QString path = root + folder + QStringLiteral("/llama-server");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // The permissions are set outright, so the unrunnable file lacks the execute bit whatever
        // the umask was.
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
        return path;
    };
    const QString libexec = place(QStringLiteral("/prefix/libexec/sorvel"), true);
    const QString resources = place(QStringLiteral("/prefix/share/sorvel"), true);
    const QString onPath = place(QStringLiteral("/bin"), true);
    const QString notRunnable = place(QStringLiteral("/other"), false);
    const QString prefix = root + QStringLiteral("/prefix");
    using Engine = proto::LocalModelEngine;
    EXPECT_EQ(
        Engine({prefix, prefix + QStringLiteral("/share/sorvel"), {root + QStringLiteral("/bin")}}).find(),
        libexec);
    QFile::remove(libexec);
    EXPECT_EQ(
        Engine({prefix, prefix + QStringLiteral("/share/sorvel"), {root + QStringLiteral("/bin")}}).find(),
        resources);
    // The two entries to be passed over stand before the good one, so the search has to go on
    // after them and not just stop at the first folder.
    EXPECT_EQ(
        Engine({std::nullopt,
                {},
                {root + QStringLiteral("/other"), QStringLiteral("bin"), root + QStringLiteral("/bin")}})
            .find(),
        onPath)
        << "a file this user may not run, and a relative folder, are passed over";
    EXPECT_EQ(Engine({std::nullopt, {}, {root + QStringLiteral("/other")}}).find(), std::nullopt);
    (void)notRunnable;
}

// The model files are not remembered here, so a start that went beyond the engine check would have
// to ask the mirror. No request for the manifest and no record of a start show that the failure
// comes before both.
TEST_F(LocalModelServerTest, WithoutAnEngineARequestFailsAtOnceAndLooksAtNoFile) {
    auto environment = this->environment();
    environment.engine = [] { return std::optional<QString>(); };
    LocalModel model(environment);
    EXPECT_THROW(runTask(model.port(false)), proto::LocalModelFailure);
    EXPECT_EQ(model.phase(), LocalModel::Phase::failed(QStringLiteral("движка нет в сборке")));
    EXPECT_EQ(mirrorRequests(QStringLiteral("/qwen/manifest.json")), 0);
    EXPECT_TRUE(events().isEmpty());
}

TEST_F(LocalModelServerTest, ConcurrentCallersShareOneServerStartedWithTheExactCommandLine) {
    rememberFiles();
    // Before the model: its end still reports a phase.
    std::vector<LocalModel::Phase> phases;
    LocalModel model(environment());
    QObject::connect(&model, &LocalModel::phaseChanged, [&] { phases.push_back(model.phase()); });
    auto first = std::make_shared<Outcome<LocalModel::Lease>>();
    auto second = std::make_shared<Outcome<LocalModel::Lease>>();
    // The order of the two calls matters: the text-only start has to be under way when the request
    // for images comes in. Asked the other way round, the server would be started for images.
    auto a = capture(model.port(false), first);
    // One asking for images joins the text-only start under way and takes its server as it is.
    auto b = capture(model.port(true), second);
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    // The value is empty when the call ended in an error, so it is checked before the port is
    // read.
    ASSERT_TRUE(first->value && second->value);
    const int port = first->value->port();
    EXPECT_EQ(second->value->port(), port);
    // Leases are counted per caller, though both share one process.
    EXPECT_EQ(model.leases(), 2);
    EXPECT_FALSE(model.seeing());

    const auto starts = events("start");
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(argvOf(starts[0]), expectedArgv(modelPath(), port));
    // The mark travels in the environment and names the process that owns the server, here this
    // test.
    EXPECT_EQ(starts[0]["mark"], proto::LlamaServerOwner::Mark::ofThisProcess().encoded().toStdString());
    EXPECT_TRUE(port >= 8720 && port <= 8790);
    // Exactly two changes: the second caller adds no phase of its own.
    EXPECT_EQ(phases, (std::vector<LocalModel::Phase>{LocalModel::Phase::starting(),
                                                      LocalModel::Phase::ready(port)}));
    EXPECT_EQ(journal(QStringLiteral("своя модель:")),
              QStringList{QStringLiteral("состояние · своя модель: движок поднят на порту %1").arg(port)});
    // Looks at who holds the listening socket, which an answer on the port alone would not prove.
    EXPECT_TRUE(proto::LoopbackPort::isServedBy(pid_t(*model.serverProcessID()), quint16(port)));

    // A later caller is served by the same process.
    const LocalModel::Lease later = runTask(model.port(false));
    EXPECT_EQ(later.port(), port);
    EXPECT_EQ(events("start").size(), 1);
}

// Fault mended: the server ran without a key, so any local program could use the model while it
// held a transcript. Each start now has a key of its own, in the server's environment and never on
// its command line (which any local program can read); the slots endpoint, which shows what a
// slot holds, is switched off.
TEST_F(LocalModelServerTest, EachStartHasAKeyOfItsOwnThatTheServerAsksFor) {
    rememberFiles();
    LocalModel model(environment());
    // Outlives the block below, whose end gives the lease back before the server is stopped.
    QByteArray first;
    {
        const LocalModel::Lease lease = runTask(model.port(false));
        first = lease.key();
        // The near-miss key below is made of the first 31 characters, so there must be at least
        // 32.
        ASSERT_GE(first.size(), 32);
        const auto starts = events("start");
        ASSERT_EQ(starts.size(), 1);
        EXPECT_EQ(starts[0]["key"], first.toStdString());
        EXPECT_EQ(starts[0]["slots"], "0");
        // The arguments lie in this file one after another, so a search through the whole of it
        // finds the key even as part of a longer argument.
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(*model.serverProcessID()));
        ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
        EXPECT_FALSE(commandLine.readAll().contains(first));
        const struct {
            const char* what;
            QList<std::pair<QByteArray, QByteArray>> headers;
            int status;
        } cases[] = {
            {"no key", {}, 401},
            {"another key", {{"Authorization", "Bearer " + first.left(31) + 'x'}}, 401},
            {"the start's key", {{"Authorization", "Bearer " + first}}, 200},
        };
        // The double itself does the refusing: it compares the offered key with the one from its
        // environment and answers 401, or takes the request and answers 200.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(chatStatus(lease.port(), c.headers), c.status);
        }
    }
    model.stop();
    const LocalModel::Lease again = runTask(model.port(false));
    ASSERT_EQ(events("start").size(), 2);
    EXPECT_EQ(events("start")[1]["key"], again.key().toStdString());
    EXPECT_NE(again.key(), first) << "a new start, a new key";
    // The key of the stopped server opens nothing on the new one.
    EXPECT_EQ(chatStatus(again.port(), {{"Authorization", "Bearer " + first}}), 401);
}

// A build that does not read the key from its environment would serve anyone: it is stopped.
TEST_F(LocalModelServerTest, AServerThatIgnoresTheKeyIsNotUsed) {
    rememberFiles();
    // The double still records the key it was given but compares nothing, so it answers a request
    // that brings none. The start must notice that by itself, as /health looks the same either
    // way.
    variables.set("LLAMA_DOUBLE_KEY", "ignore");
    LocalModel model(environment());
    EXPECT_THROW(runTask(model.port(false)), proto::LocalModelFailure);
    EXPECT_EQ(model.phase(), LocalModel::Phase::failed(QStringLiteral("движок не берёт ключ")));
    EXPECT_FALSE(model.serverProcessID());
    EXPECT_TRUE(journal().contains(QStringLiteral("ОТКАЗ · своя модель: движок отвечает без ключа - остановлен")))
        << journal().join('\n').toStdString();
    // The record is written by the other process and may lag behind the failure, hence the wait. A
    // signal event also shows that SIGTERM was sent, which a plain kill would not leave.
    EXPECT_TRUE(waitForEvents("signal", 1)) << "the server was told to end";
}

// Fault mended: a caption request stopped a text-only server while a title's exchange ran on it.
// The replacement now waits for the exchanges in flight.
TEST_F(LocalModelServerTest, AnImageRequestReplacesATextOnlyServerOnceItsExchangesEnd) {
    rememberFiles();
    LocalModel model(environment());
    // Held by pointer so that the test can end the exchange at a moment of its choosing.
    auto title = std::make_unique<LocalModel::Lease>(runTask(model.port(false)));
    const int textPort = title->port();
    const qint64 textServer = *model.serverProcessID();
    EXPECT_FALSE(model.seeing());

    auto caption = std::make_shared<Outcome<LocalModel::Lease>>();
    auto asking = capture(model.port(true), caption);
    // Something that must not happen can only be given time to happen: a replacement that did not
    // wait for the title would show within these 300 ms as a finished caption or a signal.
    spin(std::chrono::milliseconds(300));
    EXPECT_FALSE(caption->done);
    EXPECT_TRUE(events("signal").isEmpty()) << "the title's server runs on";
    EXPECT_EQ(model.phase(), LocalModel::Phase::ready(textPort));

    // Giving back the last lease is what lets the replacement go ahead.
    title.reset();
    ASSERT_TRUE(waitUntil([&] { return caption->done; }));
    ASSERT_TRUE(caption->value);
    const int visionPort = caption->value->port();
    // The fixture still holds the lock of the first port, so the second draw cannot give it again.
    EXPECT_NE(visionPort, textPort);
    EXPECT_TRUE(model.seeing());
    ASSERT_TRUE(waitForEvents("signal", 1));
    EXPECT_EQ(events("signal")[0]["pid"], textServer);
    const auto starts = events("start");
    ASSERT_EQ(starts.size(), 2);
    // With the projector the command line has 13 arguments, the last two being --mmproj and its
    // path.
    EXPECT_EQ(argvOf(starts[1]), expectedArgv(modelPath(), visionPort, visionPath()));
    EXPECT_TRUE(journal().contains(QStringLiteral("состояние · своя модель: движок остановлен")));

    // A text request takes the server with images as it is.
    EXPECT_EQ(runTask(model.port(false)).port(), visionPort);
    EXPECT_EQ(events("start").size(), 2);
}

// Fault mended: the port was drawn and never checked, so a program already there that answered
// /health was taken for the server and received the transcripts.
TEST_F(LocalModelServerTest, APortHeldByAnotherProgramIsSkipped) {
    rememberFiles();
    QTcpServer other;
    // Reserved although it is to be occupied, so that no parallel test draws it meanwhile.
    const int taken = reservePort();
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, quint16(taken)));
    EXPECT_FALSE(proto::LoopbackPort::isFree(quint16(taken)));
    EXPECT_TRUE(proto::LoopbackPort::isServedBy(::getpid(), quint16(taken)));
    // A live process that has nothing to do with the port: isServedBy() must tell whose the
    // listener is, not just that there is one.
    ChildProcess sleeper(ChildProcess::locate(QStringLiteral("sleep")), {QStringLiteral("30")});
    sleeper.start();
    EXPECT_FALSE(proto::LoopbackPort::isServedBy(pid_t(sleeper.pid()), quint16(taken)))
        << "the listener is another process's";

    const int next = reservePort();
    ports = {taken, next};
    LocalModel model(environment());
    EXPECT_EQ(runTask(model.port(false)).port(), next);
    // The first start on record already has the second port, so no server was launched on the
    // occupied one.
    EXPECT_EQ(argvOf(events("start").at(0))[3], std::to_string(next));
}

// Another program (the other flavour starting its own server, say) can take the port between
// the check and the server's bind: that server exits, and a new port is drawn.
TEST_F(LocalModelServerTest, APortTakenWhileTheServerStartsIsDrawnAgain) {
    rememberFiles();
    ScopedEnvironment scoped;
    // The double waits 300 ms between its launch and its bind, which leaves the test room to take
    // the port in between.
    scoped.set("LLAMA_DOUBLE_BIND_AFTER", "300");
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "the other program answers /health" : "the other program is silent");
        // The indexes and counts below start afresh in each pass. A double left from the pass
        // before still writes to the removed file, so its late lines do not mix in.
        QFile::remove(recordPath);
        const int taken = reservePort();
        const int next = reservePort();
        QTcpServer other;
        if (answers) {
            QObject::connect(&other, &QTcpServer::newConnection, &other, [&] {
                QTcpSocket* socket = other.nextPendingConnection();
                // Answers at the first bytes without reading the request, as any program with a
                // /health of its own might. The body {"status":"ok"} is the 15 bytes announced.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 15\r\nConnection: "
                                  "close\r\n\r\n{\"status\":\"ok\"}");
                    socket->disconnectFromHost();
                });
            });
        }
        auto environment = this->environment();
        // The first draw gives the port to be lost, the later ones the good port. The timer fires
        // when the event loop next turns, so the port is still free when it is drawn and checked.
        // The lambda refers to locals declared before the model, which therefore outlive it.
        environment.drawPort = [&, draws = 0]() mutable {
            if (draws++ > 0) return next;
            // Listens once the server has been launched and before it binds.
            QTimer::singleShot(0, &other,
                               [&] { EXPECT_TRUE(other.listen(QHostAddress::LocalHost, quint16(taken))); });
            return taken;
        };
        LocalModel model(environment);
        EXPECT_EQ(runTask(model.port(false)).port(), next);
        EXPECT_EQ(model.phase(), LocalModel::Phase::ready(next));
        const auto starts = events("start");
        // One launch on the lost port and one on the next; a third would mean that a good port was
        // given up.
        ASSERT_EQ(starts.size(), 2);
        EXPECT_EQ(argvOf(starts[0])[3], std::to_string(taken));
        // The foreign answer is a healthy 200, so the status cannot give it away; it takes the
        // question of who owns the port. The double, which may still be waiting to bind, is then
        // told to end.
        if (answers) {
            // Fault mended: a program that answered /health on the drawn port was taken for ours.
            EXPECT_TRUE(journal().contains(
                QStringLiteral("состояние · своя модель: на порту %1 отвечает чужая программа").arg(taken)));
            ASSERT_TRUE(waitForEvents("signal", 1));
            EXPECT_EQ(events("signal").at(0)["pid"], starts[0]["pid"]);
        } else {
            // Here the double finds out by itself: SO_REUSEADDR does not help against a live
            // listener, so its bind fails, it records that and exits.
            EXPECT_EQ(events("bind-failed").at(0)["pid"], starts[0]["pid"]);
        }
    }
}

// Fault mended: a launch that failed left the phase "starting" for good and wrote nothing.
TEST_F(LocalModelServerTest, ALaunchThatFailsEndsTheStart) {
    rememberFiles();
    const QString broken = home.path() + QStringLiteral("/broken/libexec/sorvel/llama-server");
    QDir().mkpath(QFileInfo(broken).absolutePath());
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no program at all");
    file.close();
    // The file may be executed but is neither a binary nor a script with an interpreter line, so
    // the system refuses it at the launch itself. Without the execute bit the launch would fail
    // for another reason.
    QFile::setPermissions(broken, QFile::ReadOwner | QFile::ExeOwner);
    auto environment = this->environment();
    // Hands the path over directly, past the search of the install tree.
    environment.engine = [broken] { return std::optional<QString>(broken); };
    LocalModel model(environment);
    // The error comes from outside the model's own failures, hence the other type; the phase and
    // the single journal line must be there all the same.
    EXPECT_THROW(runTask(model.port(false)), ForeignError);
    EXPECT_EQ(model.phase(), LocalModel::Phase::failed(QStringLiteral("движок не запустился")));
    const QStringList lines = journal(QStringLiteral("своя модель:"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ОТКАЗ · своя модель: движок не запустился - ")))
        << lines[0].toStdString();
    EXPECT_FALSE(model.serverProcessID());
}

TEST_F(LocalModelServerTest, AServerThatNeverAnswersIsStoppedAndTheStartFails) {
    rememberFiles();
    // Set before environment() copies the timings. They keep the silent case short: four tries of
    // up to 300 ms with waits of 50 ms come to about 1.4 s.
    timings.probes = 4;
    timings.probeTimeout = std::chrono::milliseconds(300);
    const struct {
        const char* name;
        const char* variable;
        const char* value;
    } modes[] = {
        {"exits at once", "LLAMA_DOUBLE_EXIT", "at-once"},
        {"answers 500", "LLAMA_DOUBLE_HEALTH", "500"},
        {"never answers", "LLAMA_DOUBLE_HEALTH", "never"},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        // Belongs to one pass, so that the modes do not pile up: a double still told to exit at
        // once would not get as far as its health mode.
        ScopedEnvironment scoped;
        scoped.set(mode.variable, mode.value);
        LocalModel model(environment());
        // Caught by hand and not with EXPECT_THROW, as the failure's value is compared and not
        // just its type.
        try {
            runTask(model.port(false));
            ADD_FAILURE() << "started";
        } catch (const proto::LocalModelFailure& failure) {
            EXPECT_EQ(failure, proto::LocalModelFailure::silent());
        }
        EXPECT_EQ(model.phase(), LocalModel::Phase::failed(QStringLiteral("движок не запустился")));
        EXPECT_FALSE(model.serverProcessID());
        // The same last line for all three modes, even where the process had already gone by
        // itself.
        EXPECT_EQ(journal().last(), QStringLiteral("состояние · своя модель: движок остановлен"));
    }
    // Loading for a while first is no failure.
    ScopedEnvironment scoped;
    // The double answers 503 for the first 300 ms after it has bound. Four waits of 50 ms would
    // add up to 200 ms and could run out before that, so the number of probes is raised to 60.
    scoped.set("LLAMA_DOUBLE_HEALTH", "delay:300");
    timings.probes = 60;
    LocalModel model(environment());
    const LocalModel::Lease lease = runTask(model.port(false));
    EXPECT_EQ(model.phase(), LocalModel::Phase::ready(lease.port()));
}

TEST_F(LocalModelServerTest, AServerThatEndedByItselfIsStartedAgain) {
    rememberFiles();
    LocalModel model(environment());
    // The lease is a temporary and ends with this statement, so none is held when the server dies.
    const int first = runTask(model.port(false)).port();
    const qint64 pid = *model.serverProcessID();
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !processRuns(pid); }));
    // Gives the model the chance to hear of its child's end. The phase stays ready even so: the
    // loss shows at the next request, which starts a new process.
    spin(std::chrono::milliseconds(50));
    EXPECT_EQ(model.phase(), LocalModel::Phase::ready(first)) << "nobody asked yet";
    runTask(model.port(false));
    EXPECT_EQ(events("start").size(), 2);
    EXPECT_NE(*model.serverProcessID(), pid);
}

// Fault mended: only port() moved the last use, so an exchange longer than the idle limit found its
// server stopped under it. A lease now holds the server, and its end counts as the last use.
TEST_F(LocalModelServerTest, TheIdleLimitStopsTheServerOnlyWhenNoExchangeRuns) {
    rememberFiles();
    LocalModel model(environment());
    auto exchange = std::make_unique<LocalModel::Lease>(runTask(model.port(false)));
    const qint64 pid = *model.serverProcessID();
    // Two and a half times the limit of 120 s, in 20 steps, with the lease held throughout.
    advance(std::chrono::seconds(300));
    EXPECT_TRUE(processRuns(pid)) << "a lease is held";
    EXPECT_TRUE(model.phase().is(LocalModel::Phase::Case::ready));

    // The idle time counts from here, not from the call that gave the lease.
    exchange.reset();
    advance(std::chrono::seconds(105));
    EXPECT_TRUE(processRuns(pid)) << "not yet 120 s after the exchange ended";
    // From 105 s to 135 s after the end of the exchange, so the limit of 120 s is passed at a step
    // of the watch whether or not it counts the exact second.
    advance(std::chrono::seconds(30));
    ASSERT_TRUE(waitForEvents("signal", 1));
    EXPECT_EQ(events("signal")[0]["pid"], pid);
    EXPECT_TRUE(waitUntil([&] { return !processRuns(pid); }));
    EXPECT_EQ(model.phase(), LocalModel::Phase::idle());
    const QStringList lines = journal(QStringLiteral("своя модель:"));
    ASSERT_GE(lines.size(), 2);
    // The reason comes first, then the stop.
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QStringList{QStringLiteral("состояние · своя модель: простаивает 120 с, освобождаю память"),
                           QStringLiteral("состояние · своя модель: движок остановлен")}));
}

// Fault mended: a stop sent SIGTERM and never looked again, so a server that hung stayed.
TEST_F(LocalModelServerTest, AServerThatIgnoresTheStopIsKilledAfterTheGrace) {
    rememberFiles();
    ScopedEnvironment scoped;
    // The double records SIGTERM and runs on, so nothing short of a kill ends it.
    scoped.set("LLAMA_DOUBLE_TERM", "ignore");
    LocalModel model(environment());
    runTask(model.port(false));
    const qint64 pid = *model.serverProcessID();
    model.stop();
    ASSERT_TRUE(waitForEvents("signal", 1));
    // The manual clock stands still here, so the grace cannot run out however long this really
    // takes.
    spin(std::chrono::milliseconds(200));
    EXPECT_TRUE(processRuns(pid));
    // Moves past the grace, after which the process must be gone without a further call.
    manual.advance(std::chrono::seconds(5));
    EXPECT_TRUE(waitUntil([&] { return !processRuns(pid); }));
}

TEST_F(LocalModelServerTest, QuittingEndsTheServerBeforeItReturns) {
    rememberFiles();
    ScopedEnvironment scoped;
    scoped.set("LLAMA_DOUBLE_TERM", "ignore");
    // Nobody advances the manual clock while shutDown() blocks, so this wait passes in real time
    // and is kept short.
    timings.quitWait = std::chrono::milliseconds(300);
    auto model = std::make_unique<LocalModel>(environment());
    runTask(model->port(false));
    const qint64 pid = *model->serverProcessID();
    model->shutDown();
    // Looked at once and without waiting: the server has to be gone by the time shutDown()
    // returns.
    EXPECT_FALSE(processRuns(pid)) << "killed once the quit wait was over";
    model.reset();
}

// Run as a child by the test below: starts a server and waits to be killed.
TEST(LocalModelKillHelper, HoldsAServer) {
    const QString tree = qEnvironmentVariable("SORVEL_LLAMA_HELPER_TREE");
    if (tree.isEmpty()) GTEST_SKIP() << "runs only as the child of AKilledApplicationTakesItsServerAlong";
    LocalModel::Environment environment = LocalModel::Environment::live();
    environment.engine = [tree] { return proto::LocalModelEngine{tree, {}, {}}.find(); };
    // The folder the parent test filled with remembered files, so this start needs no mirror.
    environment.sharedDirectory = qEnvironmentVariable("SORVEL_LLAMA_HELPER_SHARED");
    const int port = qEnvironmentVariableIntValue("SORVEL_LLAMA_HELPER_PORT");
    // The port was reserved by the parent, which holds its lock for as long as this child runs.
    environment.drawPort = [port] { return port; };
    LocalModel model(environment);
    runTask(model.port(false));
    std::printf("server %lld\n", static_cast<long long>(*model.serverProcessID()));
    // Output into a pipe is buffered, so without the flush the parent would wait for a line that
    // stays in this process.
    std::fflush(stdout);
    // Stays alive to be killed, but ends by itself after a minute if nobody does it.
    spin(std::chrono::seconds(60));
}

TEST_F(LocalModelServerTest, AKilledApplicationTakesItsServerAlong) {
    rememberFiles();
    QProcess helper;
    // Starts from this process's environment, so the double's record and replies variables reach
    // the server through the helper.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SORVEL_LLAMA_HELPER_TREE"), installTree);
    environment.insert(QStringLiteral("SORVEL_LLAMA_HELPER_SHARED"), sharedFolder());
    environment.insert(QStringLiteral("SORVEL_LLAMA_HELPER_PORT"), QString::number(reservePort()));
    helper.setProcessEnvironment(environment);
    // The same test program again, narrowed to the one helper test.
    helper.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=LocalModelKillHelper.HoldsAServer")});
    ASSERT_TRUE(helper.waitForStarted());
    QByteArray said;
    // The test framework prints its own lines first, so reading goes on until the helper's line
    // begins. The search is for a small "s", so the name HoldsAServer in those lines does not
    // match. The loop gives up when the child ends or is silent for 20 s.
    while (!said.contains("server ") && helper.waitForReadyRead(20000))
        said += helper.readAllStandardOutput();
    const qsizetype at = said.indexOf("server ");
    ASSERT_GE(at, 0) << said.toStdString();
    // "server " is 7 characters long, so the number begins at at + 7 and runs to the line's end:
    // "server 4321" gives 4321.
    const qint64 server = said.mid(at + 7).split('\n').first().toLongLong();
    ASSERT_TRUE(processRuns(server));
    // SIGKILL on this platform: no destructor or quit handling runs in the helper, so the server's
    // end cannot come from an orderly shutdown.
    helper.kill();
    helper.waitForFinished();
    EXPECT_TRUE(waitUntil([&] { return !processRuns(server); }, std::chrono::seconds(5)));
}

} // namespace
} // namespace sorvel::test
