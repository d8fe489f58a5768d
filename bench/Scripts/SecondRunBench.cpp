// A second `make run` with nothing to build, as a user starts it from the source root: the time
// until the application's window is up (its test driver listens), with the seconds of each stage
// the run names (packages, configure, build, the development server, the start) as counters.
// It needs build/app from an earlier `make run` and skips, saying so, without it. The application
// is then quit through its driver, which also ends the development server.

#include "support/AppDriver.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <iterator>
#include <map>

namespace {

using sorvel::test::AppDriver;
using sorvel::test::ChildProcess;

// build/bench/bench/<this> lies three folders below the source root.
QString sourceRoot() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../.."));
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The stage lines of the run ("==> …") by the word they start with, and when each came.
const std::pair<const char*, const char*> stages[] = {
    {"==> Debian packages", "packages_s"}, {"==> configure", "configure_s"},  {"==> build", "build_s"},
    {"==> development server", "server_s"}, {"==> start", "start_s"},
};

void SecondMakeRun(benchmark::State& state) {
    const QString root = sourceRoot();
    if (!QFileInfo::exists(root + QStringLiteral("/build/app/bin/SorvelProto"))) {
        state.SkipWithError("build/app is not built: run `make run` once first");
        return;
    }
    std::map<std::string, double> totals;
    for (auto _ : state) {
        QTemporaryDir folder;
        const QString socket = folder.path() + QStringLiteral("/driver");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("SORVEL_TEST_DRIVER"), socket);
        ChildProcess run(QStringLiteral("make"),
                         {QStringLiteral("-C"), root, QStringLiteral("--no-print-directory"), QStringLiteral("run"),
                          QStringLiteral("SORVEL_DEV_PORT=%1").arg(freePort())},
                         environment);
        run.process().setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        run.start();
        std::map<std::string, double> at;
        QByteArray output;
        const auto read = [&] {
            while (run.process().canReadLine()) {
                const QByteArray line = run.process().readLine();
                output += line;
                for (const auto& [start, counter] : stages)
                    if (line.startsWith(start) && !at.count(counter)) at[counter] = double(clock.elapsed()) / 1000;
            }
        };
        while (!QFileInfo::exists(socket) && run.isRunning() && clock.elapsed() < 300000) {
            run.process().waitForReadyRead(50);
            read();
        }
        if (!QFileInfo::exists(socket)) {
            state.SkipWithError(("the run did not bring the window up:\n" + output).constData());
            break;
        }
        const double window = double(clock.elapsed()) / 1000;
        state.SetIterationTime(window);
        AppDriver(socket).quit();
        run.process().waitForFinished(30000);
        // Each stage lasts until the next one starts, the last until the window is up.
        for (size_t i = 0; i < std::size(stages); ++i) {
            const char* counter = stages[i].second;
            const double end = i + 1 < std::size(stages) && at.count(stages[i + 1].second) ? at[stages[i + 1].second]
                                                                                          : window;
            if (at.count(counter)) totals[counter] += end - at[counter];
        }
    }
    for (const auto& [counter, seconds] : totals)
        state.counters[counter] = benchmark::Counter(seconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(SecondMakeRun)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
