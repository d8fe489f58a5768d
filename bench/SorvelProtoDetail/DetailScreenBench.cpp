// The record screen over a 3,000-turn recording in the real window (offscreen), with the real
// player on a private sound server: the main thread's processor time while the recording plays
// for 60 s with the transcript tab shown, as a share of one core, the transcript list following
// the spoken turn word by word; and the longest the main thread goes without answering while the
// transcript is opened, left for another tab and come back to, played and paused, and scrolled
// through (a 5 ms timer measures the gaps between its ticks). QT_QPA_PLATFORM=xcb on an X server
// draws as `make run` does.
#include "Account/AuthState.h"
#include "Diagnostics/ConsentState.h"
#include "Library/Library.h"
#include "Playback/Playback.h"
#include "RootState/AppState.h"
#include "Shell/ProtoApp.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelProtoDetail/DetailFixture.h"
#include "support/PulseAudioFixture.h"
#include "support/SceneItems.h"
#include "support/Tone.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_JournalPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PeoplePlugin)

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using namespace std::chrono_literals;

constexpr int turnCount = 3000;
constexpr auto playTime = 60s;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void spinFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Condition>
bool spinUntil(Condition condition, std::chrono::milliseconds limit) {
    for (auto waited = 0ms; waited < limit; waited += 50ms) {
        if (condition()) return true;
        spinFor(50ms);
    }
    return condition();
}

// A recording of many short turns, two seconds apart, over 70 s of real audio: the first 60 s
// are heard, the list holds all 3,000 turns.
int seedRecording(const QString& audio) {
    sorvel::test::Tone{220, 70, 16000, 1, 0.2}.writeWav(audio);
    Library& library = Library::shared();
    library.hideIntroduction();
    QList<Turn> turns;
    turns.reserve(turnCount);
    for (int i = 0; i < turnCount; ++i) {
        const Voice voice = i % 2 ? Voice{100, QStringLiteral("Собеседник 1"), QColor("#F4EFE6")} : Voice::me();
        turns.append({freshID(), voice, voice.name, std::nullopt,
                      QStringLiteral("Реплика номер %1: обсуждаем пункт плана и сроки").arg(i),
                      Playback::clock(i * 2.0)});
    }
    return sorvel::test::finishedRecording(library, QStringLiteral("S-bench"), QStringLiteral("Длинный созвон"),
                                           QDateTime::currentDateTime(), 70, audio, turns);
}

// The application signed in over a home of its own with the recording, its window open on it.
class RecordScreen {
public:
    RecordScreen() {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            qunsetenv(name);
        qputenv("HOME", m_home.path().toUtf8());
        m_pulse = std::make_unique<sorvel::test::PulseAudioFixture>();
        UserDefaults::standard()->setValue(QLatin1String(ConsentState::key), ConsentState::version);
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.widget.form"), QString());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        ProtoApp::fillHooks();
        QDir().mkpath(m_home.path() + QStringLiteral("/audio"));
        id = seedRecording(m_home.path() + QStringLiteral("/audio/long.wav"));
        AuthState::shared().setPhase(AppPhase::working());
        window = sorvel::test::openRecordWindow(m_engine, id);
    }

    int id = 0;
    QQuickWindow* window = nullptr;

private:
    QTemporaryDir m_home;
    std::unique_ptr<sorvel::test::PulseAudioFixture> m_pulse;
    QQmlApplicationEngine m_engine;
};

void BM_TranscriptTabWhilePlaying(benchmark::State& state) {
    RecordScreen screen;
    if (!screen.window) return state.SkipWithError("no window");
    if (!spinUntil([] { return Playback::shared().stateKind() == Playback::Ready; }, 10s))
        return state.SkipWithError("the recording did not open");

    for (auto _ : state) {
        Playback::shared().toggle();
        const double cpuFrom = threadSeconds();
        const auto wallFrom = std::chrono::steady_clock::now();
        spinFor(playTime);
        const double cpu = threadSeconds() - cpuFrom;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallFrom).count();
        Playback::shared().pause();
        state.SetIterationTime(wall);
        state.counters["main_thread_cpu_pct"] = 100 * cpu / wall;
        state.counters["position_s"] = Playback::shared().position();
    }
}
BENCHMARK(BM_TranscriptTabWhilePlaying)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The longest gap between ticks of a 5 ms timer while it runs.
class StallMeter {
public:
    StallMeter() {
        m_timer.setInterval(5);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart() - 5); });
    }
    void start() {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    double stop() {
        m_timer.stop();
        return double(m_longest);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

void BM_TranscriptLongestStall(benchmark::State& state) {
    RecordScreen screen;
    if (!screen.window) return state.SkipWithError("no window");
    spinFor(1s);
    StallMeter meter;
    for (auto _ : state) {
        AppState::shared().show(Route::add);
        spinFor(1s);
        meter.start();
        AppState::shared().openItem(screen.id, Filter::all);
        AppState::shared().setTab(DetailTab::transcript);
        spinFor(3s);
        state.counters["open_ms"] = meter.stop();

        meter.start();
        for (int round = 0; round < 3; ++round) {
            AppState::shared().setTab(DetailTab::summary);
            spinFor(600ms);
            AppState::shared().setTab(DetailTab::transcript);
            spinFor(600ms);
        }
        state.counters["tabs_ms"] = meter.stop();

        meter.start();
        for (int round = 0; round < 4; ++round) {
            Playback::shared().toggle();
            spinFor(500ms);
        }
        Playback::shared().pause();
        spinFor(300ms);
        state.counters["play_pause_ms"] = meter.stop();

        QQuickItem* list = sorvel::test::findSceneItem(screen.window->contentItem(), QStringLiteral("detail.transcript"));
        if (!list) return state.SkipWithError("no transcript list");
        meter.start();
        for (int step = 1; step <= 20; ++step) {
            list->setProperty("contentY", step * 900.0);
            spinFor(60ms);
        }
        state.counters["scroll_ms"] = meter.stop();
    }
}
BENCHMARK(BM_TranscriptLongestStall)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
