// The window's answer to the sidebar through a batch import: the real executable with its worker
// and a small transcription model, signed in, on a private X server. Times clicks on «Записи» and
// «Главная» (from the click to the page shown, through the test driver) idle over an empty
// library, then while a folder of 150 short recordings goes through the import queue with the add
// screen's queue block in view, then idle again over the library the import filled; counts lost
// clicks and the journal's «интерфейс не отвечал» lines of each phase. Reports the median and
// longest latency of each phase in ms, the lost clicks and the stalls.

#include "SignedInWindow.h"
#include "SorvelProto/JournalFiles.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "WhisperFixture.h"
#include "support/AppDriver.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/InstallCopy.h"
#include "support/TestHome.h"
#include "support/Tone.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <iostream>
#include <memory>

using namespace sorvel;
using namespace std::chrono_literals;

namespace {

constexpr int files = 150;
constexpr int idleClicks = 10;
constexpr int importClicks = 20;

class Window : public bench::SignedInWindow {
public:
    Window() {
        {
            const auto defaults = UserDefaults::standard();
            defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                               m_mirror.manifestURL().toString());
            UserDefaults::sync(*defaults);
        }
        QDir().mkpath(folder);
        for (int i = 0; i < files; ++i)
            test::Tone{300.0 + i * 3, 1, 16000, 1, 0.3}.writeWav(
                folder + QStringLiteral("/Звонок %1.wav").arg(i + 1, 3, 10, QLatin1Char('0')));
        start(true);
    }
    // Quit while the mirror still answers: it goes before the window's own parts.
    ~Window() { quit(); }

    // Milliseconds from a click on the sidebar's item to the page it opens shown; negative when
    // the page did not show or the click could not be made.
    double click(const QString& item, const QString& page) {
        try {
            if (!test::waitUntil([&] { return driver->isShown(item); }, 30s)) {
                std::cerr << qPrintable(item) << " did not show\n";
                return -1;
            }
            QElapsedTimer timer;
            timer.start();
            driver->click(item);
            if (!test::waitUntil([&] { return driver->isShown(page); }, 30s)) {
                std::cerr << qPrintable(page) << " did not show after " << qPrintable(item) << "\n";
                return -1;
            }
            return double(timer.nsecsElapsed()) / 1e6;
        } catch (const std::runtime_error& error) {
            std::cerr << qPrintable(item) << ": " << error.what() << "\n";
            return -1;
        }
    }
    // One round: «Записи», then back to «Главная», where the queue block is. A click whose page
    // did not show counts as lost.
    void round(std::vector<double>& latencies, int& lost) {
        for (const auto& [item, page] : {std::pair{QStringLiteral("nav.recordings"), QStringLiteral("lane.list")},
                                         std::pair{QStringLiteral("nav.add"), QStringLiteral("addScreen.input")}}) {
            const double ms = click(item, page);
            if (ms < 0)
                ++lost;
            else
                latencies.push_back(ms);
        }
    }

    [[nodiscard]] int stalls() const {
        int found = 0;
        for (const QString& line : test::readLines(m_home.stateHome() + QStringLiteral("/SorvelProto/Logs/actions.log")))
            found += line.contains(QStringLiteral("интерфейс не отвечал")) ? 1 : 0;
        return found;
    }
    [[nodiscard]] int inWork() { return driver->property(QStringLiteral("ImportQueue"), QStringLiteral("inWork")).toInt(); }

private:
    test::WhisperMirror m_mirror{test::whisperSteadyFixtureDirectory()};

public:
    const QString folder = m_home.path() + QStringLiteral("/Звонки");
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double longest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void SidebarClicksThroughABatchImport(benchmark::State& state) {
    Window window;
    if (!window.signedIn) {
        state.SkipWithError("the application did not reach the working phase");
        return;
    }
    std::vector<double> idle;
    std::vector<double> importing;
    int idleStalls = 0;
    int importStalls = 0;
    int idleLost = 0;
    int importLost = 0;
    int left = 0;
    std::vector<double> filled;
    int filledStalls = 0;
    int filledLost = 0;
    for (auto _ : state) {
        // Settled after the start: the list shown once, the start-up passes done.
        std::vector<double> warm;
        int warmLost = 0;
        window.round(warm, warmLost);
        if (warmLost > 0) {
            state.SkipWithError("the sidebar did not answer");
            return;
        }
        test::spin(3s);
        const int before = window.stalls();
        while (int(idle.size()) + idleLost < idleClicks)
            window.round(idle, idleLost);
        idleStalls = window.stalls() - before;

        window.driver->invoke(QStringLiteral("ImportQueue"), QStringLiteral("add"), {QJsonArray{window.folder}});
        if (!test::waitUntil([&] { return window.inWork() > 0; }, 60s)) {
            state.SkipWithError("the folder did not become jobs");
            return;
        }
        const int started = window.stalls();
        while (int(importing.size()) + importLost < importClicks && window.inWork() > 0)
            window.round(importing, importLost);
        importStalls = window.stalls() - started;
        left = window.inWork();
        // Idle again over the library the import filled, the fair measure beside the import's.
        if (!test::waitUntil([&] { return window.inWork() == 0; }, 900s)) {
            state.SkipWithError("the import did not end");
            return;
        }
        test::spin(3s);
        const int after = window.stalls();
        while (int(filled.size()) + filledLost < idleClicks)
            window.round(filled, filledLost);
        filledStalls = window.stalls() - after;
    }
    std::cerr << "idle clicks (ms):";
    for (const double ms : idle) std::cerr << ' ' << int(ms);
    std::cerr << "\nclicks through the import (ms):";
    for (const double ms : importing) std::cerr << ' ' << int(ms);
    std::cerr << "\njobs still in work at the last click: " << left << "\nidle clicks after the import (ms):";
    for (const double ms : filled) std::cerr << ' ' << int(ms);
    std::cerr << '\n';
    state.counters["idle_median_ms"] = median(idle);
    state.counters["idle_longest_ms"] = longest(idle);
    state.counters["idle_stalls"] = idleStalls;
    state.counters["import_median_ms"] = median(importing);
    state.counters["import_longest_ms"] = longest(importing);
    state.counters["import_stalls"] = importStalls;
    state.counters["idle_lost"] = idleLost;
    state.counters["import_clicks"] = double(importing.size());
    state.counters["import_lost"] = importLost;
    state.counters["after_median_ms"] = median(filled);
    state.counters["after_longest_ms"] = longest(filled);
    state.counters["after_stalls"] = filledStalls;
    state.counters["after_lost"] = filledLost;
}

} // namespace

BENCHMARK(SidebarClicksThroughABatchImport)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    return bench::runWindowBenchmarks(argc, argv);
}
