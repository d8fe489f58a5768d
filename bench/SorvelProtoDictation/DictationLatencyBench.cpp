// From the release of the dictation key to the text on the clipboard and Ctrl+V posted, for 5 s of
// speech, on a private X server: XTest holds and lets go Ctrl+Alt, the application's dictation key,
// `Dictation`, `DictationEngine`, the recorder and `DictationInsert` do the rest. The recorder's
// capture hands over the same 5 s of espeak-ng speech each time, so the sound server's pace is not
// in the figure. The dictation model (Parakeet) is measured against the Whisper path of
// `DictationEngine::transcriber()`, on the fixture models and, when SORVEL_TEST_MODELS holds
// parakeet/ and whisper/, on real ones. Each reports its median, 95th percentile and recognition's
// share of the time (the median of each round's share), with the medians of the recognition, of
// the speech check that comes before the dictation model, and of the insertion (clipboard, the wait
// for the modifiers, Ctrl+V) in milliseconds.

#include "Dictation/Dictation.h"
#include "Dictation/DictationEngine.h"
#include "Dictation/DictationHotkey.h"
#include "Widget/DictationWidgetController.h"
#include "Dictation/ParakeetState.h"
#include "Dictation/SystemHotkey.h"
#include "LoopbackMirror.h"
#include "ServerDoubles/ParakeetArchives.h"
#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/DictationAudioCapture.h"
#include "SorvelWhisper/DictationSignalProfile.h"
#include "SorvelWhisper/ParakeetMirror.h"
#include "SorvelWhisper/WhisperDictationRecorder.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SpeechFiles.h"
#include "WhisperFixture.h"
#include "support/BuildTree.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"
#include "support/TestHome.h"
#include "support/XvfbDisplay.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QtQml/qqmlextensionplugin.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// After Qt: X11 defines macros that clash with its names.
#include "support/FocusedXClient.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <iostream>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)

using namespace sorvel;
using namespace sorvel::proto;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rounds = 15;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The models of one run: the fixtures, or real ones from SORVEL_TEST_MODELS.
struct Models {
    QString parakeet;
    QString whisper;
};

std::optional<Models> modelsNamed(const std::string& which) {
    if (which == "fixture")
        return Models{test::sourceDirectory() + QStringLiteral("/tests/fixtures/models/parakeet"),
                      test::whisperFixtureDirectory()};
    const QString root = qEnvironmentVariable("SORVEL_TEST_MODELS");
    if (root.isEmpty()) return std::nullopt;
    Models real{root + QStringLiteral("/parakeet"), root + QStringLiteral("/whisper")};
    if (!doubles::ParakeetArchives::isParakeetFolder(real.parakeet) ||
        !QFileInfo::exists(real.whisper + QStringLiteral("/encoder.onnx")))
        return std::nullopt;
    return real;
}

// Five seconds of the espeak-ng meeting, 16 kHz mono.
const std::vector<float>& fiveSeconds() {
    static const std::vector<float> samples = whisper::AudioDecoder::decode(test::SpeechFiles::convert(
        QStringLiteral("dictation-five-seconds-16k.wav"),
        {QStringLiteral("-t"), QStringLiteral("5"), QStringLiteral("-i"), test::SpeechFiles::meeting().path,
         QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-ac"), QStringLiteral("1"),
         QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}));
    return samples;
}

// Both models served from loopback mirrors into a home of their own, prepared once.
class World {
public:
    explicit World(const Models& models)
        : m_whisperMirror(models.whisper) {
        const auto file = m_parakeetMirror.file(
            QStringLiteral("model"), QStringLiteral("/parakeet/model.zip"),
            test::makeZip(doubles::ParakeetArchives::modelEntries(models.parakeet)), QStringLiteral("archive"));
        m_parakeetMirror.publish(QStringLiteral("/parakeet/manifest.json"),
                                 test::LoopbackMirror::manifest(QLatin1String(whisper::ParakeetMirror::model),
                                                                {{QStringLiteral("linux-x64"), {file}}}));
        UserDefaults::standard()->setValue(QLatin1String(whisper::ParakeetMirror::manifestOverrideKey),
                                           m_parakeetMirror.url(QStringLiteral("/parakeet/manifest.json")).toString());
        parakeet = std::make_unique<ParakeetState>(std::make_shared<whisper::ParakeetEngine>(
            whisper::ParakeetEngine::defaultRoot(),
            mirror::ModelMirrorDownloader::live(whisper::ParakeetMirror::manifestTimeout)));
        if (const auto running = parakeet->prepare())
            test::waitUntil([&] { return running->isSet(); }, std::chrono::minutes(10));
        // The Whisper model is installed once; each path's transcriber then finds it in place.
        whisper::WhisperLocalTranscriber installer(configuration(), test::liveDownloader());
        test::runTask(installer.prepare(), std::chrono::minutes(10));
    }

    [[nodiscard]] whisper::WhisperRuntimeConfiguration configuration() const {
        return test::testConfiguration(m_whisperMirror.manifestURL());
    }
    [[nodiscard]] bool parakeetReady() const { return parakeet->phase().kind == ParakeetState::Phase::Kind::ready; }

private:
    test::TestHome m_home;
    test::LoopbackMirror m_parakeetMirror;
    test::WhisperMirror m_whisperMirror;

public:
    std::unique_ptr<ParakeetState> parakeet;
};

std::unique_ptr<World> world;
std::string worldModels;

World& worldFor(const std::string& which, const Models& models) {
    if (!world || worldModels != which) {
        world.reset();
        world = std::make_unique<World>(models);
        worldModels = which;
    }
    return *world;
}

// One way from the key to the paste, with its own engine, recorder and dictation key.
struct Path {
    Path(World& world, bool dictationModel) {
        auto transcriber = std::make_unique<whisper::WhisperLocalTranscriber>(world.configuration(), test::liveDownloader());
        whisper::SampleTranscriber samples = whisper::SampleTranscriber::over(*transcriber);
        samples.transcribe = [this, inner = samples.transcribe](std::vector<float> audio,
                                                                std::stop_token stop) -> QCoro::Task<QString> {
            const auto start = Clock::now();
            auto recognising = inner(std::move(audio), stop);
            QString text = co_await std::move(recognising);
            recognition = secondsBetween(start, Clock::now());
            co_return text;
        };
        whisper::WhisperDictationRecorder::Speech speech;
        if (dictationModel) {
            speech = [this, state = world.parakeet.get()](std::vector<float> audio)
                -> QCoro::Task<whisper::DictationSpeechResult> {
                const auto start = Clock::now();
                auto recognising = state->transcribe(std::move(audio));
                whisper::DictationSpeechResult result = co_await std::move(recognising);
                recognition = secondsBetween(start, Clock::now());
                co_return result;
            };
        }
        // The microphone's part: the same speech at every finish, a speaking level meanwhile.
        auto* capture = new whisper::DictationAudioCapture(whisper::DictationAudioCaptureHooks{
            []() -> QCoro::Task<bool> { co_return true; }, [] {}, [] { return fiveSeconds(); }, [] { return 0.5; }});
        recorder = std::make_unique<whisper::WhisperDictationRecorder>(
            samples, speech, DictationEngine::basePolicy(), whisper::WhisperDictationRecorder::defaultPollInterval,
            capture, [this](std::span<const float> audio) {
                const auto start = Clock::now();
                whisper::DictationSignalProfile profile = whisper::DictationSignalProfile::of(audio);
                signalCheck = secondsBetween(start, Clock::now());
                return profile;
            });
        engine = std::make_unique<DictationEngine>(std::move(transcriber),
                                                   DictationRecorderLifecycleClient::live(*recorder));
        DictationEngine* own = engine.get();
        const SystemDictationOutputClient live = SystemDictationOutputClient::live();
        dictation = std::make_unique<Dictation>(
            SystemDictationClient{[own](whisper::DictationSessionID session, std::stop_token stop) -> QCoro::Task<> {
                                      auto starting = own->start(session, true, stop);
                                      co_await std::move(starting);
                                  },
                                  [own](whisper::DictationSessionID session) -> QCoro::Task<QString> {
                                      auto finishing = own->finish(session);
                                      co_return co_await std::move(finishing);
                                  },
                                  [own](whisper::DictationSessionID session) -> QCoro::Task<bool> {
                                      auto cancelling = own->cancel(session);
                                      co_return co_await std::move(cancelling);
                                  }},
            SystemDictationOutputClient{live.canInsert,
                                        [this, live](QString text) -> QCoro::Task<SystemDictationDelivery> {
                                            handedOver = Clock::now();
                                            auto delivering = live.deliver(std::move(text));
                                            const SystemDictationDelivery delivery = co_await std::move(delivering);
                                            posted = Clock::now();
                                            co_return delivery;
                                        }},
            SystemDictationPresentationClient::live());
        hotkey = std::make_unique<DictationHotkey>(*dictation, DictationWidgetPresentationClient::live(),
                                                   DictationHotkey::Uptime{}, &system);
        hotkey->install();
    }

    [[nodiscard]] bool idle() const { return dictation->systemPhase().kind == SystemDictationPhase::Kind::idle; }

    SystemHotkey system;
    std::unique_ptr<whisper::WhisperDictationRecorder> recorder;
    std::unique_ptr<DictationEngine> engine;
    std::unique_ptr<Dictation> dictation;
    std::unique_ptr<DictationHotkey> hotkey;
    double recognition = 0;
    // The speech check before the dictation model's recognition.
    double signalCheck = 0;
    Clock::time_point handedOver;
    std::optional<Clock::time_point> posted;
};

struct Round {
    double seconds = 0;
    double recognition = 0;
    // From the text handed to the insertion to the posted paste.
    double paste = 0;
    double signalCheck = 0;
    qsizetype characters = 0;
    bool pasted = false;
};

void key(Display* x, KeySym sym, bool down) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down ? True : False, CurrentTime);
    XSync(x, False);
}

// Holds Ctrl+Alt past the tap limit, lets go, and times the release to the posted paste.
std::optional<Round> dictateOnce(Display* x, test::FocusedXClient& client, Path& path) {
    path.posted.reset();
    path.recognition = 0;
    path.signalCheck = 0;
    client.read();
    client.pastes = 0;
    key(x, XK_Control_L, true);
    key(x, XK_Alt_L, true);
    if (!test::waitUntil([&] { return path.dictation->systemPhase().kind == SystemDictationPhase::Kind::recording; },
                         std::chrono::seconds(20)))
        return std::nullopt;
    test::spin(std::chrono::milliseconds(400));
    const auto released = Clock::now();
    key(x, XK_Alt_L, false);
    key(x, XK_Control_L, false);
    if (!test::waitUntil([&] { return path.posted.has_value() && path.idle(); }, std::chrono::minutes(5)))
        return std::nullopt;
    Round round;
    round.seconds = secondsBetween(released, *path.posted);
    round.recognition = path.recognition;
    round.paste = secondsBetween(path.handedOver, *path.posted);
    round.signalCheck = path.signalCheck;
    round.characters = QGuiApplication::clipboard()->text().size();
    round.pasted = test::waitUntil([&] {
        client.read();
        return client.pastes > 0;
    }, std::chrono::seconds(5));
    // The old clipboard comes back 1.5 s after a paste; the next round starts after that.
    test::spin(std::chrono::milliseconds(1700));
    return round;
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const auto low = std::size_t(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - double(low));
}

void releaseToPaste(benchmark::State& state, const std::string& which, bool dictationModel) {
    const std::optional<Models> models = modelsNamed(which);
    if (!models) {
        state.SkipWithError("SORVEL_TEST_MODELS is not set or holds no parakeet/ (encoder.onnx, decoder.onnx, "
                            "joiner.onnx, tokens.txt, config.json) and whisper/ (encoder.onnx, decoder.onnx, "
                            "tokens.txt, tokenizer.json): only the fixture models are measured");
        return;
    }
    World& place = worldFor(which, *models);
    if (!place.parakeetReady()) {
        state.SkipWithError("the dictation model did not get ready");
        return;
    }
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr), &XCloseDisplay);
    Display* x = connection.get();
    test::FocusedXClient client(x);
    Path path(place, dictationModel);
    if (!path.hotkey->listeningEverywhere()) {
        state.SkipWithError("the dictation key hears nothing on this display");
        return;
    }
    // One unmeasured round: the pill's first load and the models' first run.
    dictateOnce(x, client, path);
    std::vector<double> totals, shares, recognitions, pastes, checks;
    qsizetype characters = 0;
    int pasted = 0;
    for (auto _ : state) {
        const std::optional<Round> round = dictateOnce(x, client, path);
        if (!round) {
            state.SkipWithError("a dictation did not reach the paste");
            break;
        }
        state.SetIterationTime(round->seconds);
        totals.push_back(round->seconds);
        recognitions.push_back(round->recognition);
        pastes.push_back(round->paste);
        checks.push_back(round->signalCheck);
        shares.push_back(round->seconds > 0 ? round->recognition / round->seconds : 0);
        characters = round->characters;
        pasted += round->pasted;
    }
    if (totals.empty()) return;
    state.counters["median_ms"] = quantile(totals, 0.5) * 1000;
    state.counters["p95_ms"] = quantile(totals, 0.95) * 1000;
    state.counters["recognition_median_ms"] = quantile(recognitions, 0.5) * 1000;
    state.counters["recognition_share"] = quantile(shares, 0.5);
    state.counters["paste_median_ms"] = quantile(pastes, 0.5) * 1000;
    state.counters["signal_check_median_ms"] = quantile(checks, 0.5) * 1000;
    state.counters["characters"] = double(characters);
    state.counters["pastes_seen"] = double(pasted);
}

} // namespace

BENCHMARK_CAPTURE(releaseToPaste, parakeet_fixture, std::string("fixture"), true)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds);
BENCHMARK_CAPTURE(releaseToPaste, whisper_fixture, std::string("fixture"), false)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds);
BENCHMARK_CAPTURE(releaseToPaste, parakeet_real, std::string("real"), true)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds);
BENCHMARK_CAPTURE(releaseToPaste, whisper_real, std::string("real"), false)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(rounds);

// A private X server of its own with the interface on xcb, as on an X11 desktop, and a home of
// its own for the models and the journal.
int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    const sorvel::test::XvfbDisplay display(1440, 900);
    qputenv("DISPLAY", display.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("XDG_SESSION_TYPE", "x11");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("SORVEL_TEST_MODELS"))
        std::cerr << "SORVEL_TEST_MODELS is not set: the real-model rows are skipped\n";
    benchmark::RunSpecifiedBenchmarks();
    world.reset();
    benchmark::Shutdown();
    return 0;
}
