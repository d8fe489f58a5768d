// Main-thread processor time of the record screen while a 3,000-turn recording plays for 60 s
// with the transcript tab shown, as a share of one core: the real window (offscreen), the real
// player on a private sound server, the transcript list following the spoken turn word by word.
#include "Account/AuthState.h"
#include "Journal/ConsentState.h"
#include "Library/Library.h"
#include "Playback/Playback.h"
#include "Shell/AppState.h"
#include "Shell/ProtoApp.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelProtoDetail/DetailFixture.h"
#include "support/PulseAudioFixture.h"
#include "support/Tone.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>
#include <ctime>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_JournalPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PlaybackPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_RecordsPlugin)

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

void BM_TranscriptTabWhilePlaying(benchmark::State& state) {
    QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) qunsetenv(name);
    qputenv("HOME", home.path().toUtf8());
    sorvel::test::PulseAudioFixture pulse;
    UserDefaults::standard()->setValue(QLatin1String(ConsentState::key), ConsentState::version);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    ProtoApp::fillHooks();
    QDir().mkpath(home.path() + QStringLiteral("/audio"));
    const int id = seedRecording(home.path() + QStringLiteral("/audio/long.wav"));
    AuthState::shared().setPhase(AppPhase::working());
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/qt-project.org/imports/Sorvel/Proto/Main.qml")));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window) return state.SkipWithError("no window");
    window->resize(1400, 900);
    // The window takes its size before the record opens, as the window tests do.
    window->requestActivate();
    if (!spinUntil([window] { return window->isActive(); }, 10s)) return state.SkipWithError("no active window");
    AppState::shared().openItem(id, Filter::all);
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
