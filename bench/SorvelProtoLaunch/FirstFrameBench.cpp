// The main window's first frame against a bare 20-line Qt Quick window's, side by side: both are
// started in turn under one private X server, each with a fresh home, and timed from the start of
// the process to the first frame its Qt Quick window swaps (a probe loaded by LD_PRELOAD notes it
// and ends the process). Also counts the shared libraries each loads before main.
// SORVEL_BENCH_RUNS sets the pairs (10); SORVEL_BENCH_APP names another application binary.
#include "support/LoadedLibraries.h"
#include "support/XvfbDisplay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

double monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QString application() {
    return qEnvironmentVariableIsEmpty("SORVEL_BENCH_APP") ? QStringLiteral(SORVEL_BINARY_DIR "/bin/SorvelProto")
                                                          : qEnvironmentVariable("SORVEL_BENCH_APP");
}

// Each program keeps its own cache folder across its runs, as a person's does across starts: the
// shader cache is warm after the first start, which is not counted.
QProcessEnvironment environmentIn(const QString& home, const QString& display, const QString& cache) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

// Seconds from the start of the process to its first frame and to its application object;
// negative when no frame came in time.
struct Start {
    double frame = -1;
    double application = -1;
};

Start firstFrame(const QString& program, const QString& display, const QString& cache) {
    const QTemporaryDir home;
    const QString mark = home.path() + QStringLiteral("/first-frame");
    QProcessEnvironment environment = environmentIn(home.path(), display, cache);
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SORVEL_BINARY_DIR "/bench/libFirstFrameProbe.so"));
    environment.insert(QStringLiteral("SORVEL_FIRST_FRAME_FILE"), mark);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double start = monotonicNow();
    process.start(program, {});
    const bool ended = process.waitForFinished(60000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    QFile file(mark);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> readings = file.readAll().trimmed().split(' ');
    return {readings.value(0).toDouble() - start, readings.value(1).toDouble() - start};
}

int librariesBeforeMain(const QString& program) {
    int count = 0;
    for (const QString& line : sorvel::test::librariesLoadedBeforeMain(program).split(QLatin1Char('\n')))
        count += line.contains(QLatin1String("=>")) || line.trimmed().startsWith(QLatin1Char('/'));
    return count;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void firstFrameAgainstBareWindow(benchmark::State& state) {
    const sorvel::test::XvfbDisplay display(1920, 1200);
    const QString bare = QStringLiteral(SORVEL_BINARY_DIR "/bench/BareQuickWindow");
    const int runs = qEnvironmentVariableIntValue("SORVEL_BENCH_RUNS") > 0
                         ? qEnvironmentVariableIntValue("SORVEL_BENCH_RUNS")
                         : 10;
    std::vector<double> app;
    std::vector<double> appObject;
    std::vector<double> window;
    const QTemporaryDir caches;
    const QString appCache = caches.path() + QStringLiteral("/application");
    const QString bareCache = caches.path() + QStringLiteral("/bare");
    // One of each first, uncounted: the files are in the page cache and the shaders in the
    // programs' caches after it.
    firstFrame(application(), display.display(), appCache);
    firstFrame(bare, display.display(), bareCache);
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            const Start a = firstFrame(application(), display.display(), appCache);
            const Start b = firstFrame(bare, display.display(), bareCache);
            if (a.frame < 0 || b.frame < 0) {
                state.SkipWithError("a window drew no frame within a minute");
                return;
            }
            app.push_back(a.frame);
            appObject.push_back(a.application);
            window.push_back(b.frame);
        }
    }
    std::vector<double> ratios;
    for (std::size_t i = 0; i < app.size(); ++i)
        ratios.push_back(app[i] / window[i]);
    state.counters["app_first_frame_ms"] = 1000 * median(app);
    // Loading, static set-up and main up to the application object; the rest is the window.
    state.counters["app_object_ms"] = 1000 * median(appObject);
    state.counters["bare_first_frame_ms"] = 1000 * median(window);
    state.counters["ratio_median"] = median(ratios);
    state.counters["app_libraries_before_main"] = librariesBeforeMain(application());
    state.counters["bare_libraries_before_main"] = librariesBeforeMain(bare);
}

} // namespace

BENCHMARK(firstFrameAgainstBareWindow)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
