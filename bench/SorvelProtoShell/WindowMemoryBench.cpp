// The window's memory through a working day's walk: the real executable, signed in, over a library
// of 160 records (transcripts of 1 to 240 lines; every fourth a call with a screenshot under each
// of its first four turns), visits 200 records as a person's routine does: «Записи», a record of
// the list, «Расшифровка», «Заметки», «Задачи», «Главная». Reports the application process's
// resident and anonymous memory after the start and after each hundred visits, in MiB, and the
// growth over the second hundred, which stays near zero when a visit keeps nothing. Each record
// has 20 s of sound of its own, which the player opens on a private sound server.

#include "../SorvelProto/BenchTranscripts.h"
#include "SignedInWindow.h"
#include "SorvelProtoDetail/DetailFixture.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Recording/RecordShots.h"
#include "support/AppDriver.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/InstallCopy.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <benchmark/benchmark.h>
#include <csignal>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>

using namespace sorvel;
using namespace std::chrono_literals;

namespace {

constexpr int records = 160;
constexpr int visits = 200;

using bench::lineCount;
using bench::phrases;
using bench::sentence;

QString clock(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The library as records finished through processing leave it, written in this process before
// the application starts on the same home.
void writeLibrary(const QString& root) {
    using namespace proto;
    QRandomGenerator random(20261228);
    LibraryHooks::shared().attachShots = [](const std::map<int, QString>& taken, int item) {
        RecordShots::shared().attachDurably(taken, item);
    };
    Library& library = Library::shared();
    library.hideIntroduction();
    const QList<Voice> colleagues{{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")},
                                  {101, QStringLiteral("Собеседник 2"), QColor("#E6EEF4")}};
    const QDateTime start = QDateTime::currentDateTime().addDays(-records / 4);
    for (int i = 0; i < records; ++i) {
        const QString session = QStringLiteral("S-%1").arg(i);
        const QString folder = root + QStringLiteral("/Recordings/") + session;
        QDir().mkpath(folder + QStringLiteral("/shots"));
        // Every fourth record is a call with a screenshot under each of its first four turns.
        const bool call = i % 4 == 0;
        const int count = call ? std::max(4, lineCount(random)) : lineCount(random);
        const int seconds = count * 7 + 3;
        test::Tone{440.0 + i, 20, 16000, 1, 0.2}.writeWav(folder + QStringLiteral("/mixed.wav"));
        QList<Turn> turns;
        for (int line = 0; line < count; ++line) {
            const Voice& voice = line % 2 == 0 ? Voice::me() : colleagues[line / 2 % 2];
            turns.append({freshID(), voice, voice.name, std::nullopt, sentence(random), clock(line * 7)});
        }
        std::map<int, QString> shots;
        if (call)
            for (const int second : {2, 9, 16, 23}) {
                QImage image(1280, 800, QImage::Format_RGB32);
                image.fill(QColor::fromHsv((i * 7 + second) % 360, 160, 210));
                shots[second] = folder + QStringLiteral("/shots/shot-%1.png").arg(second);
                image.save(shots[second]);
            }
        const int id = test::finishedRecording(library, session, phrases[i % phrases.size()].left(32),
                                               start.addSecs(qint64(i) * 9000), seconds,
                                               folder + QStringLiteral("/mixed.wav"), turns, {}, shots);
        if (!shots.empty()) library.commitPendingAttachments(id);
    }
    library.flush();
}

// One process's memory from /proc, in MiB.
struct Memory {
    double resident = 0;
    double anonymous = 0;
};

Memory memoryOf(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    Memory memory;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> value) memory.resident = double(value) / 1024;
        if (key == "RssAnon:" && status >> value) memory.anonymous = double(value) / 1024;
    }
    return memory;
}

class Window : public bench::SignedInWindow {
public:
    Window() {
        writeLibrary(m_home.path());
        start(false);
    }
    // Quit while the sound server still answers: it goes before the window's own parts.
    ~Window() { quit(); }

    // A click on an item once it shows, as SignedInAppTest's press does.
    bool press(const QString& name) {
        return test::waitUntil(
            [&] {
                try {
                    if (!driver->isShown(name)) return false;
                    driver->click(name);
                    return true;
                } catch (const std::runtime_error&) {
                    return false;
                }
            },
            30s);
    }
    bool shows(const QString& name) {
        return test::waitUntil([&] { return driver->isShown(name); }, 30s);
    }

    // One round of the routine on the list's row at that place.
    bool visit(int row) {
        if (!press(QStringLiteral("nav.recordings")) || !shows(QStringLiteral("lane.list"))) return false;
        driver->invoke(QStringLiteral("lane.list"), QStringLiteral("positionViewAtIndex"), {row, 1});
        const QString entry = QStringLiteral("lane.row.%1").arg(row);
        if (!shows(entry)) return false;
        const int item = driver->property(entry, QStringLiteral("itemID")).toInt();
        return press(entry) &&
               test::waitUntil([&] {
                   return driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt() == item;
               }) &&
               press(QStringLiteral("detail.tab.transcript")) && shows(QStringLiteral("detail.turn.0")) &&
               press(QStringLiteral("nav.notes")) && press(QStringLiteral("nav.tasks")) &&
               press(QStringLiteral("nav.add"));
    }

private:
    // The player opens each record's sound on a sound server, as on a desktop.
    test::PulseAudioFixture m_pulse;
};

void RecordVisits(benchmark::State& state) {
    Window window;
    if (!window.signedIn) {
        state.SkipWithError("the application did not reach the working phase");
        return;
    }
    // Settled after the start: the list shown once, the start-up passes done.
    if (!window.press(QStringLiteral("nav.recordings")) || !window.press(QStringLiteral("nav.add"))) {
        state.SkipWithError("the sidebar did not answer");
        return;
    }
    test::spin(3s);
    const Memory started = memoryOf(window.pid());
    std::map<int, Memory> after;
    int done = 0;
    for (auto _ : state) {
        if (!window.visit(done % records)) {
            state.SkipWithError(("visit " + std::to_string(done) + " did not reach its pages").c_str());
            break;
        }
        ++done;
        if (done % 100 == 0) {
            state.PauseTiming();
            test::spin(2s);
            after[done] = memoryOf(window.pid());
            std::cerr << "after " << done << " visits: " << after[done].resident << " MiB resident, "
                      << after[done].anonymous << " MiB anonymous\n";
            state.ResumeTiming();
        }
    }
    if (done < visits) return;
    state.counters["rss_start_MiB"] = started.resident;
    state.counters["anon_start_MiB"] = started.anonymous;
    for (const auto& [count, memory] : after) {
        state.counters["rss_" + std::to_string(count) + "_MiB"] = memory.resident;
        state.counters["anon_" + std::to_string(count) + "_MiB"] = memory.anonymous;
    }
    if (after.count(100) && after.count(200))
        state.counters["anon_growth_second_100_MiB"] = after[200].anonymous - after[100].anonymous;
}

} // namespace

BENCHMARK(RecordVisits)->Unit(benchmark::kMillisecond)->Iterations(visits);

// The interface on a private X server of the benchmark's own; the application draws with Qt
// Quick's software renderer, as under the tests.
int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QML_DISK_CACHE_PATH"))
        qputenv("QML_DISK_CACHE_PATH", QFile::encodeName(test::buildDirectory() + QStringLiteral("/qml-disk-cache")));
    if (qEnvironmentVariableIsEmpty("SORVEL_UPDATE_URL"))
        qputenv("SORVEL_UPDATE_URL", "http://127.0.0.1:9/app/linux/update.json");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
