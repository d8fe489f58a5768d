// The longest the main thread goes without answering while a user works with the transcript of a
// long meeting: opening the record on its transcript, switching to the summary and back, play and
// pause, and scrolling through the list. The real window (offscreen) over a real library record
// of 4,000 turns; a 5 ms timer measures the gaps between its ticks.
#include "Account/AuthState.h"
#include "Journal/ConsentState.h"
#include "Library/Library.h"
#include "Playback/Playback.h"
#include "Shell/AppState.h"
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
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

// Opens the application's window on a seeded record, leads it through four scripted stretches of
// use, and reports the worst delay of a timer in each as a counter. main picks the platform and
// creates the application; the benchmark then sets up a private home, the record and the window
// before it drives the shared AppState and Playback. StallMeter depends on spinFor: its timer
// ticks only while an event loop runs, so each stretch has to end in a spin before stop(). The
// benchmark's own time is mostly the scripted waits, and the counters hold the result.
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

constexpr int turnCount = 4000;

// The longest gap between ticks of a 5 ms timer while it runs.
class StallMeter {
public:
    StallMeter() {
        m_timer.setInterval(5);
        // A coarse timer may shift its ticks by design, and that slack would be read as a stall.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // restart() gives the time since the last tick and begins the next gap in one step. A
            // tick 45 ms after the last one counts as a stall of 40 ms, and an early tick gives a
            // negative number that never replaces the zero.
            m_longest = std::max(m_longest, m_since.restart() - 5);
        });
    }
    // Clears the last result, so one meter serves all four stretches. The clock starts with the
    // timer, so a block before the first tick is counted too.
    void start() {
        m_longest = 0;
        m_since.start();
        m_timer.start();
    }
    // Time since the last tick is not added, so work done just before this call goes unseen unless
    // the event loop ran after it.
    qint64 stop() {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// Keeps the window alive while waiting, where a plain sleep would itself be a stall. If the thread
// is blocked when the time is up, the wait lasts until the block ends.
void spinFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

int seedRecording(const QString& audio) {
    sorvel::test::Tone{220, 30, 16000, 1, 0.2}.writeWav(audio);
    Library& library = Library::shared();
    library.hideIntroduction();
    QList<Turn> turns;
    turns.reserve(turnCount);
    for (int i = 0; i < turnCount; ++i) {
        // Every third turn is the user's own, and the others alternate between voices 101 and 102:
        // turn 4 has remainder 1 and so voice 101.
        const Voice voice = i % 3 ? Voice{100 + i % 3, QStringLiteral("Собеседник %1").arg(i % 3), QColor("#F4EFE6")}
                                  : Voice::me();
        // Turns are stamped three seconds apart, so the last stands at 11,997 s, far past the 30 s
        // of audio. The length of the list is what matters here, not playing it through.
        turns.append({freshID(), voice, voice.name, std::nullopt,
                      QStringLiteral("Реплика номер %1: обсуждаем пункт плана, сроки и кто за что отвечает, "
                                     "а потом возвращаемся к бюджету на следующий квартал")
                          .arg(i),
                      Playback::clock(i * 3.0)});
    }
    return sorvel::test::finishedRecording(library, QStringLiteral("S-stall"), QStringLiteral("Длинный созвон"),
                                           QDateTime::currentDateTime(), 30, audio, turns);
}

void BM_TranscriptLongestStall(benchmark::State& state) {
    QTemporaryDir home;
    // These variables take precedence over HOME, so if left set they would lead past the temporary
    // home to the user's own folders. Both steps come before the first use of the settings.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) qunsetenv(name);
    qputenv("HOME", home.path().toUtf8());
    sorvel::test::PulseAudioFixture pulse;
    UserDefaults::standard()->setValue(QLatin1String(ConsentState::key), ConsentState::version);
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.widget.form"), QString());
    // Qt Quick Controls fixes its style when first loaded, so this must come before the engine
    // loads any QML.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    ProtoApp::fillHooks();
    QDir().mkpath(home.path() + QStringLiteral("/audio"));
    const int id = seedRecording(home.path() + QStringLiteral("/audio/long.wav"));
    AuthState::shared().setPhase(AppPhase::working());
    QQmlApplicationEngine engine;
    // The window as the window tests open it, past the launch, on the library.
    QQuickWindow* window = sorvel::test::openRecordWindow(engine, id);
    if (!window) return state.SkipWithError("no window");
    spinFor(1s);
    // The window was opened on the record, so it is led away first. Otherwise the opening measured
    // below would find the record already shown.
    AppState::shared().show(Route::add);
    spinFor(1s);

    StallMeter meter;
    for (auto _ : state) {
        meter.start();
        AppState::shared().openItem(id, Filter::all);
        AppState::shared().setTab(DetailTab::transcript);
        spinFor(3s);
        state.counters["open_ms"] = double(meter.stop());

        meter.start();
        for (int round = 0; round < 3; ++round) {
            AppState::shared().setTab(DetailTab::summary);
            spinFor(600ms);
            AppState::shared().setTab(DetailTab::transcript);
            spinFor(600ms);
        }
        state.counters["tabs_ms"] = double(meter.stop());

        meter.start();
        for (int round = 0; round < 4; ++round) {
            Playback::shared().toggle();
            spinFor(500ms);
        }
        // Leaves playback paused whichever way the toggles ended, and the spin after it lets the
        // meter see the cost of pausing.
        Playback::shared().pause();
        spinFor(300ms);
        state.counters["play_pause_ms"] = double(meter.stop());

        // Looked up only now because the tab stretch ended on the transcript, so its list should
        // be in the scene.
        QQuickItem* list = sorvel::test::findSceneItem(window->contentItem(), QStringLiteral("detail.transcript"));
        if (!list) {
            window->grabWindow().save(QStringLiteral("/tmp/surface-scratch/bench.png"));
            return state.SkipWithError("no transcript list");
        }
        meter.start();
        // Jumps 900 pixels every 60 ms, down to 18,000 after 1.2 s, so new rows have to be brought
        // in at each step.
        for (int step = 1; step <= 20; ++step) {
            list->setProperty("contentY", step * 900.0);
            spinFor(60ms);
        }
        state.counters["scroll_ms"] = double(meter.stop());
    }
}
// One pass only: the counters are overwritten on each pass, and a second would start with the
// transcript already open.
BENCHMARK(BM_TranscriptLongestStall)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    // Offscreen unless a platform is named: QT_QPA_PLATFORM=xcb on an X server draws as `make run` does.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Reads the platform variable as it is constructed, so the default has to be set above. It
    // also removes Qt's own arguments before the benchmark library parses the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
