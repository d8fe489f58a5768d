#include "SorvelMeetings/MeetingDiarizationError.h"
#include "SorvelMeetings/MeetingLocalDiarizerClient.h"
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelStorage/Async/EngineCall.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/SpeakerDiarizer.h"
#include "SorvelWhisper/SpeechThreadBudget.h"
#include "SorvelWhisper/WhisperError.h"
#include "RealSpeech.h"
#include "SpeakerFixture.h"
#include "support/ManualClock.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"
#include "support/Tone.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

namespace {

using namespace sorvel;
using namespace sorvel::meetings;
using sorvel::test::SpeakerMirror;
using whisper::SpeakerDiarizerSegment;

// Keeps the parts of an event that tests compare; the message text is not recorded.
struct DiagnosticsEvent {
    diagnostics::DiagnosticsLogLevel level;
    QString category;
    diagnostics::DiagnosticsMetadata metadata;
};

// Events as the runtime writes them.
struct EventLog {
    // Shared, so the callback handed to the runtime keeps the vector alive and each copy of the
    // client adds to the same list.
    std::shared_ptr<std::vector<DiagnosticsEvent>> events = std::make_shared<std::vector<DiagnosticsEvent>>();

    diagnostics::DiagnosticsClient client() const {
        return {[events = events](diagnostics::DiagnosticsLogLevel level, const QString& category,
                                  const QString&, const diagnostics::DiagnosticsMetadata& metadata) {
            events->push_back({level, category, metadata});
        }};
    }
    // Names come in order of arrival and repeats are kept, so a comparison also checks how often
    // and in what order events were written.
    QStringList categories() const {
        QStringList names;
        for (const auto& event : *events)
            names.append(event.category);
        return names;
    }
};

// An engine that blocks in each inference until the test lets it go, then reports half way
// and gives its spans.
struct StandInEngine {
    // State shared by the test and the inference thread. Inferences are numbered from 0 by
    // entered, and released counts how many may go on, so inference 0 needs released to be at
    // least 1 and inference 1 needs 2.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        int entered = 0;
        int released = 0;
        int built = 0;
        std::vector<float> lastSamples;
        // Two spans of 1.5 seconds with engine speaker numbers 3 and 1. The descending order shows
        // whether labels keep the engine's number or are renumbered by appearance.
        std::vector<SpeakerDiarizerSegment> segments{{0.5, 2.0, 3}, {2.5, 4.0, 1}};
    };
    // The engine closures hold this pointer too, so an inference left behind by its call can still
    // use the state after the test's engine object is gone.
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    // Copied when factory() is called, so it has to be set before the settings are made; a later
    // change does not reach an existing factory.
    bool blocks = true;

    MeetingDiarizationEngine::Factory factory() const {
        return [shared = shared, blocks = blocks](const QString&, const whisper::SpeakerDiarizerOptions&) {
            {
                std::lock_guard lock(shared->mutex);
                // Counts engines and not inferences, which lets a test tell a reused engine from a
                // rebuilt one.
                ++shared->built;
            }
            return MeetingDiarizationEngine{
                [shared, blocks](const std::vector<float>& samples,
                                 const MeetingDiarizationEngine::Progress& progress) {
                    std::unique_lock lock(shared->mutex);
                    // Takes the number before the increment, so the first inference waits until
                    // released exceeds 0 and the second until it exceeds 1.
                    const int turn = shared->entered++;
                    shared->lastSamples = samples;
                    shared->changed.notify_all();
                    // The predicate covers spurious wake-ups and a release that came before the
                    // wait. Without blocking it is true at once.
                    shared->changed.wait(lock, [&] { return !blocks || shared->released > turn; });
                    // Progress is reported without the mutex, so a receiver that asks for the
                    // engine's counts does not deadlock.
                    lock.unlock();
                    progress(0.5);
                    return shared->segments;
                }};
        };
    }
    // Locks because the test polls this from the event loop while an inference may be changing the
    // count on its own thread.
    int entered() const {
        std::lock_guard lock(shared->mutex);
        return shared->entered;
    }
    // Lets one more inference go. Permits accumulate, so a release made before the matching
    // inference has entered is not lost.
    void releaseOne() const {
        std::lock_guard lock(shared->mutex);
        ++shared->released;
        shared->changed.notify_all();
    }
};

// A call running on the event loop while the test moves clocks and engines.
struct Running {
    bool done = false;
    std::optional<MeetingDiarizationResult> result;
    std::exception_ptr error;
    std::vector<std::optional<double>> progress;
    std::stop_source stop;

    // The client and path are taken by value, so the coroutine frame owns them across suspension
    // even when the caller passed temporaries.
    QCoro::Task<> run(MeetingLocalDiarizerClient client, QString path) {
        try {
            auto diarizing = client.diarize(
                std::move(path), [this](std::optional<double> fraction) { progress.push_back(fraction); },
                stop.get_token());
            result = co_await std::move(diarizing);
        } catch (...) {
            // Stops and time-outs land here as well, since they arrive as exceptions; tests tell
            // them apart later by type.
            error = std::current_exception();
        }
        // Set last, so a test that sees it true finds either the result or the error already
        // stored.
        done = true;
    }
};

// Returns the call's failure as E. A different exception is recorded as a test failure and
// rethrown. A call with no error also ends in a throw, because there is no E to return.
template <typename E>
E failureOf(const Running& call) {
    try {
        if (call.error) std::rethrow_exception(call.error);
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error: " << other.what();
        throw;
    }
    ADD_FAILURE() << "the call passed";
    throw std::runtime_error("the call passed");
}

// Turns a report without a fraction into -1, which lies outside 0 to 1 and so fails the range
// checks made on these values.
std::vector<double> fractions(const std::vector<std::optional<double>>& reports) {
    std::vector<double> values;
    for (const auto& report : reports)
        values.push_back(report.value_or(-1));
    return values;
}

class LocalDiarizerTest : public test::HomeTest {
protected:
    PyannoteDiarizerRuntime::Settings
    settings(MeetingDiarizationTuning tuning = MeetingDiarizationTuning::defaultTuning()) {
        // The 90-second limit is measured on the manual clock, so a test reaches it by advancing
        // that clock. The values are positional and must follow the field order of Settings.
        return {tuning,
                std::chrono::seconds(90),
                events.client(),
                PyannoteMirror::installURL(),
                mirror::ModelMirrorDownloader::live(std::chrono::seconds(5)),
                clock.clock(),
                MeetingDiarizationEngine::live};
    }
    PyannoteDiarizerRuntime::Settings standIn(const StandInEngine& engine) {
        test::installSpeakerModels(*PyannoteMirror::installURL(),
                                   {QStringLiteral("segmentation.onnx"), QStringLiteral("embedding.onnx")});
        auto made = settings();
        made.makeEngine = engine.factory();
        return made;
    }

    EventLog events;
    test::ManualClock clock;
};

TEST_F(LocalDiarizerTest, DiarizesAFreshHomeFromTheMirrorThenReusesTheEngine) {
    SpeakerMirror mirror;
    mirror.publish(test::diarizationModel, SpeakerMirror::archive({QStringLiteral("segmentation.onnx"),
                                                                   QStringLiteral("embedding.onnx")}));
    // The address override is read from the standard defaults, so it has to be stored before the
    // client prepares its models.
    UserDefaults::standard()->setValue(QLatin1String(PyannoteMirror::manifestOverrideKey),
                                       mirror.manifestURL(test::diarizationModel).toString());
    test::ScopedEnvironment environment;
    // The expected helper count below is worked out with no override, so a value set in the
    // surrounding environment would spoil the comparison.
    environment.unset("SORVEL_SPEECH_THREADS");
    auto made = settings();
    auto builds = std::make_shared<int>(0);
    auto asked = std::make_shared<whisper::SpeakerDiarizerOptions>();
    // Passes through to the live engine while recording how often one is built and with which
    // options.
    made.makeEngine = [builds, asked](const QString& folder, const whisper::SpeakerDiarizerOptions& options) {
        ++*builds;
        *asked = options;
        return MeetingDiarizationEngine::live(folder, options);
    };
    const auto client = MeetingLocalDiarizerClient::live(made);
    const auto& recording = test::TwoVoiceRecording::get();

    std::vector<std::optional<double>> first;
    const auto result = test::runTask(client.diarize(
        recording.path, [&](std::optional<double> fraction) { first.push_back(fraction); }, {}));
    const QString root =
        home.dataHome() + QStringLiteral("/Sorvel/sherpa-onnx/models/sorvel/diarization-pyannote");
    // No missing artifact means the download was unpacked into the install directory itself and
    // not just fetched.
    EXPECT_EQ(PyannoteMirror::missingArtifact(root), std::nullopt);
    // Its one thread, and helpers on the other usable cores that follow the transcription.
    const auto counts = whisper::SpeechThreadBudget::diarizerThreads(whisper::SpeechThreadBudget::now(), std::nullopt);
    EXPECT_EQ(asked->segmentationThreads, 1);
    EXPECT_EQ(asked->embeddingThreads, 1);
    EXPECT_EQ(asked->helpers, counts.helpers);
    EXPECT_FALSE(asked->fixedHelpers);
    ASSERT_FALSE(result.segments.empty());
    static const QRegularExpression label(QStringLiteral("^speaker_[0-9]+$"));
    for (const auto& segment : result.segments) {
        EXPECT_TRUE(label.match(segment.speaker).hasMatch()) << segment.speaker.toStdString();
        // Strict, so an empty span also fails.
        EXPECT_LT(segment.start, segment.end);
    }
    // The exact list also shows that no failure or other event was logged on the way.
    EXPECT_EQ(events.categories(), (QStringList{QStringLiteral("diarization.models_from_mirror"),
                                                QStringLiteral("diarization.speakers_pruned")}));
    const auto& pruned = events.events->back().metadata;
    // The logged count has to match the spans handed to the caller, that is, those left after
    // pruning.
    EXPECT_EQ(pruned.value(QStringLiteral("segment_count")), QString::number(result.segments.size()));
    EXPECT_TRUE(pruned.contains(QStringLiteral("raw_speaker_count")));
    EXPECT_TRUE(pruned.contains(QStringLiteral("kept_speaker_count")));

    // 0, the download within 0 to 0.7, 0.7 once the engine is built, 0.72, the inference
    // within 0.7 to 1, then 1.
    const auto values = fractions(first);
    ASSERT_GE(values.size(), 4u);
    EXPECT_DOUBLE_EQ(values.front(), 0.0);
    EXPECT_DOUBLE_EQ(values.back(), 1.0);
    // The search compares exactly, so 0.72 must be reported as that very double, unlike the
    // tolerant checks around it.
    const auto at72 = std::find(values.begin(), values.end(), 0.72);
    ASSERT_NE(at72, values.end());
    EXPECT_DOUBLE_EQ(*(at72 - 1), 0.7);
    // Starts after the leading 0 and stops short of the 0.7 that directly precedes 0.72, leaving
    // only the reports in between.
    for (auto it = values.begin() + 1; it < at72 - 1; ++it)
        EXPECT_TRUE(*it >= 0 && *it <= 0.7) << *it;
    for (auto it = at72 + 1; it != values.end(); ++it)
        EXPECT_TRUE(*it >= 0.7 && *it <= 1.0) << *it;

    // Taken before the second call, which must add no request: the models are on disk and the
    // engine is still loaded.
    const int requests = mirror.requestCount();
    std::vector<std::optional<double>> second;
    const auto again = test::runTask(client.diarize(
        recording.path, [&](std::optional<double> fraction) { second.push_back(fraction); }, {}));
    EXPECT_EQ(again, result);
    EXPECT_EQ(mirror.requestCount(), requests);
    EXPECT_EQ(*builds, 1);
    const auto secondValues = fractions(second);
    ASSERT_GE(secondValues.size(), 5u);
    // With nothing to download, the reports before the inference are fixed: 0, 0.7 twice, then
    // 0.72. At least one more must follow for the last to be 1.
    EXPECT_EQ(std::vector<double>(secondValues.begin(), secondValues.begin() + 4),
              (std::vector<double>{0, 0.7, 0.7, 0.72}));
    EXPECT_DOUBLE_EQ(secondValues.back(), 1.0);
}

TEST_F(LocalDiarizerTest, TimeOutFailsAtOnceAndTheNextCallWaitsForTheAbandonedInference) {
    StandInEngine engine;
    const auto client = MeetingLocalDiarizerClient::live(standIn(engine));
    const QString path = test::TwoVoiceRecording::get().path;
    Running first;
    auto firstCall = first.run(client, path);
    // The clock moves only once the inference is held, so the limit is tested against a running
    // inference and not against preparation.
    ASSERT_TRUE(test::waitUntil([&] { return engine.entered() == 1; }));
    // One second short of the limit. The short real wait that follows gives a premature time-out
    // the chance to show itself.
    clock.advance(std::chrono::seconds(89));
    test::spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(first.done);
    // 89 + 1 = 90 seconds reaches the limit. The engine has not been released, so the call must
    // end while its inference is still blocked.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return first.done; }, std::chrono::seconds(2)));
    const auto timedOut = failureOf<MeetingDiarizationError>(first);
    EXPECT_EQ(timedOut,
              MeetingDiarizationError::unavailable(QStringLiteral(
                  "Разделение по спикерам заняло слишком много времени. Расшифровка сохранится без имён.")));
    const std::size_t reportsAtTimeOut = first.progress.size();

    Running second;
    auto secondCall = second.run(client, path);
    test::spin(std::chrono::milliseconds(200));
    // Still 1 while the second call is pending: one engine must not run two inferences side by
    // side.
    EXPECT_EQ(engine.entered(), 1) << "the next inference started beside the abandoned one";
    // Frees the abandoned inference, number 0. Only then can the second one enter, and as number 1
    // it needs the second release below.
    engine.releaseOne();
    ASSERT_TRUE(test::waitUntil([&] { return engine.entered() == 2; }));
    engine.releaseOne();
    ASSERT_TRUE(test::waitUntil([&] { return second.done; }));
    ASSERT_TRUE(second.result) << (second.error ? describe(second.error).toStdString() : "");
    // The time-out abandons the inference but not the engine, so the second call uses the one
    // already built.
    EXPECT_EQ(engine.shared->built, 1);
    // The abandoned inference's late progress never reaches its caller.
    EXPECT_EQ(first.progress.size(), reportsAtTimeOut);
    EXPECT_EQ(second.result->segments.size(), 2u);
}

TEST_F(LocalDiarizerTest, StopEndsTheWaitAtOnce) {
    StandInEngine engine;
    const auto client = MeetingLocalDiarizerClient::live(standIn(engine));
    Running call;
    auto calling = call.run(client, test::TwoVoiceRecording::get().path);
    ASSERT_TRUE(test::waitUntil([&] { return engine.entered() == 1; }));
    call.stop.request_stop();
    ASSERT_TRUE(test::waitUntil([&] { return call.done; }, std::chrono::seconds(2)));
    // The returned error is dropped on purpose; the helper itself fails the test if the call
    // passed or ended with another type.
    failureOf<whisper::CancellationError>(call);
    // The stopped call is over but its inference still waits for a permit; without this release
    // its thread would stay blocked.
    engine.releaseOne();
}

// The answer's spans are labelled and pruned on the pool: a stop that comes with the answer, before
// they are back, still ends the call as a stop, and nothing is reported of them.
TEST_F(LocalDiarizerTest, AStopAsTheAnswerArrivesEndsTheCallAsAStop) {
    StandInEngine engine;
    // Set before the settings are made, since the factory copies the flag at that point.
    engine.blocks = false;
    const auto client = MeetingLocalDiarizerClient::live(standIn(engine));
    std::stop_source stop;
    auto diarizing = client.diarize(
        test::TwoVoiceRecording::get().path,
        [&stop](std::optional<double> fraction) {
            // Uses the report of 1.0 as the moment the answer arrives. An empty fraction compares
            // unequal to 1.0, so it cannot trigger the stop.
            if (fraction == 1.0) stop.request_stop();
        },
        stop.get_token());
    EXPECT_THROW(test::runTask(std::move(diarizing)), whisper::CancellationError);
    // Confirms that the report of 1.0 came, so the cancellation belongs to the moment under test
    // and not to an earlier failure.
    EXPECT_TRUE(stop.stop_requested()) << "the answer never came";
    EXPECT_FALSE(events.categories().contains(QStringLiteral("diarization.speakers_pruned")));
}

// Run alone by the next test, as a process of its own: a long inference on the real engine, and
// the process ends halfway as the application does after its event loop.
TEST_F(LocalDiarizerTest, DISABLED_QuitsDuringALongInference) {
    test::installSpeakerModels(*PyannoteMirror::installURL(),
                               {QStringLiteral("segmentation.onnx"), QStringLiteral("embedding.onnx")});
    const QString path = home.path() + QStringLiteral("/long.wav");
    // 1200 seconds at 16000 samples a second in one channel is 19,200,000 samples, enough to keep
    // the real engine busy while the process ends.
    test::Tone{220, 1200, 16000, 1, 0.3}.writeWav(path);
    const auto client = MeetingLocalDiarizerClient::live(settings());
    Running call;
    auto calling = call.run(client, path);
    // Past 0.72 the engine's own inference is under way.
    ASSERT_TRUE(test::waitUntil(
        [&] { return call.done || (!call.progress.empty() && call.progress.back().value_or(0) > 0.72); },
        std::chrono::seconds(120)));
    // The parent parses these lines, so their wording has to stay in step with its checks.
    std::printf("engine calls running: %d\nhome: %s\n", async::EngineCall::running(), qPrintable(home.path()));
    // Output to a pipe is buffered and an immediate process end does not flush it, so the parent
    // would otherwise see neither line.
    std::fflush(stdout);
    // Ends the process at once, past every destructor and exit handler: the parent removes the home.
    async::EngineCall::endIfRunning(0);
    // Both ways out give code 0, so the exit code alone cannot show that an inference was running;
    // the count printed above does.
    std::exit(0);
}

TEST_F(LocalDiarizerTest, QuittingDuringALongInferenceEndsTheProcessCleanly) {
    QProcess child;
    // Starts this same test program again, limited to the one disabled test, which needs both
    // arguments to run.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=LocalDiarizerTest.DISABLED_QuitsDuringALongInference")});
    // Leaves more time than the child's own wait of 120 seconds, so a child that never reaches its
    // inference can still report that itself.
    ASSERT_TRUE(child.waitForFinished(280'000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QString err = QString::fromUtf8(child.readAllStandardError());
    // The child's own home with its long recording and models, left as the process ended.
    const QRegularExpressionMatch childHome = QRegularExpression(QStringLiteral("^home: (/.+)$"),
                                                                 QRegularExpression::MultilineOption)
                                                  .match(out);
    // The path comes from the child's output, so it is deleted only when it lies below the
    // temporary directory. The added slash matters: with "/tmp" as that directory, "/tmpx/home"
    // does not match.
    if (childHome.hasMatch() && childHome.captured(1).startsWith(QDir::tempPath() + QLatin1Char('/')))
        QDir(childHome.captured(1)).removeRecursively();
    EXPECT_TRUE(out.contains(QStringLiteral("engine calls running: 1"))) << out.toStdString() << err.toStdString();
    // A crash is seen here as an abnormal exit status, separately from the exit code, which is
    // meaningful only after a normal end.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("AddressSanitizer"))) << err.toStdString();
}

TEST_F(LocalDiarizerTest, LabelsPrunesAndAveragesTheChannels) {
    StandInEngine engine;
    engine.blocks = false;
    // A mixed track: one signal in both channels, near full scale.
    const QString stereo = home.path() + QStringLiteral("/mixed.wav");
    // Two seconds at 48000 samples a second. Averaging two equal channels keeps the peak at 0.9,
    // while adding them would give 1.8 or a clipped signal.
    test::Tone{440, 2.0, 48000, 2, 0.9}.writeWav(stereo);
    auto made = standIn(engine);
    made.tuning = MeetingDiarizationTuning::engineDefaults();
    const auto result = test::runTask(MeetingLocalDiarizerClient::live(made).diarize(stereo, {}, {}));

    // Engine speakers 3 and 1 become speaker_3 and speaker_1, so the numbers are kept and the
    // spans stay in the engine's order.
    EXPECT_EQ(result.segments,
              (std::vector<MeetingDiarizationSegment>{{QStringLiteral("speaker_3"), 0.5, 2.0},
                                                      {QStringLiteral("speaker_1"), 2.5, 4.0}}));
    const auto& samples = engine.shared->lastSamples;
    // The engine receives 16 kHz audio: 2 seconds × 16000 = 32,000 samples. The tolerance of 16
    // samples is one millisecond, left for resampling at the edges.
    ASSERT_NEAR(double(samples.size()), 32000.0, 16.0);
    const float peak = *std::max_element(samples.begin(), samples.end());
    EXPECT_NEAR(peak, 0.9, 0.02);
    ASSERT_FALSE(events.events->empty());
    const auto& pruned = events.events->back();
    EXPECT_EQ(pruned.category, QStringLiteral("diarization.speakers_pruned"));
    // Two speakers went in, two were kept and two spans remain, so nothing was pruned here.
    for (const char* key : {"raw_speaker_count", "kept_speaker_count", "segment_count"})
        EXPECT_EQ(pruned.metadata.value(QLatin1String(key)), QStringLiteral("2")) << key;
}

TEST_F(LocalDiarizerTest, PreparationFailuresSayTheirKind) {
    auto nowhere = settings();
    // Without an install directory, preparation has to fail with its own error, before the mirror
    // plays any part.
    nowhere.modelRoot.reset();
    try {
        test::runTask(
            MeetingLocalDiarizerClient::live(nowhere).diarize(test::TwoVoiceRecording::get().path, {}, {}));
        ADD_FAILURE() << "diarized without models";
    } catch (const PyannoteMirror::MirrorError& error) {
        EXPECT_EQ(error, PyannoteMirror::MirrorError::noInstallDirectory());
    }
    // This mirror has nothing published, so the directory is available but the models cannot be
    // fetched, which gives the second kind of failure.
    SpeakerMirror empty;
    UserDefaults::standard()->setValue(QLatin1String(PyannoteMirror::manifestOverrideKey),
                                       empty.manifestURL(test::diarizationModel).toString());
    EXPECT_THROW(test::runTask(MeetingLocalDiarizerClient::live(settings())
                                   .diarize(test::TwoVoiceRecording::get().path, {}, {})),
                 PyannoteMirror::MirrorError);
    // One event for each failed call. The size is asserted first because the loop below indexes
    // both entries.
    ASSERT_EQ(events.events->size(), 2u);
    for (const auto& [event, kind] : {std::pair{(*events.events)[0], QStringLiteral("install_directory")},
                                      std::pair{(*events.events)[1], QStringLiteral("download")}}) {
        EXPECT_EQ(event.category, QStringLiteral("diarization.preparation_failed"));
        EXPECT_EQ(event.level, diagnostics::DiagnosticsLogLevel::warning);
        EXPECT_EQ(event.metadata.value(QStringLiteral("error_kind")), kind);
    }
}

// The path does not exist, yet the error carries the client's own reason, so the refusal does not
// depend on opening the recording.
TEST_F(LocalDiarizerTest, AnUnavailableClientRefusesAtOnce) {
    bool reported = false;
    try {
        test::runTask(MeetingLocalDiarizerClient::unavailable(QStringLiteral("нет моделей"))
                          .diarize(QStringLiteral("/nowhere.m4a"),
                                   [&](std::optional<double>) { reported = true; }, {}));
        ADD_FAILURE() << "diarized";
    } catch (const MeetingDiarizationError& error) {
        EXPECT_EQ(error, MeetingDiarizationError::unavailable(QStringLiteral("нет моделей")));
    }
    // Refusing at once also means no progress, not even an initial 0.
    EXPECT_FALSE(reported);
}

TEST(MeetingDiarizationTuning, MapsOntoTheEngineOptions) {
    struct Case {
        MeetingDiarizationTuning tuning;
        bool sets;
        int speakers;
        float threshold;
        float gap;
    };
    // In the third row the missing gap becomes 0.0 in the options, while the speaker count 3 and
    // the threshold 0.7 pass through unchanged.
    for (const auto& [tuning, sets, speakers, threshold, gap] :
         {Case{MeetingDiarizationTuning::defaultTuning(), true, 0, 0.0f, 0.5f},
          Case{MeetingDiarizationTuning::engineDefaults(), false, 0, 0.0f, 0.0f},
          Case{{3, 0.7f, std::nullopt, 0, 0}, true, 3, 0.7f, 0.0f}}) {
        EXPECT_EQ(tuning.setsEngineOptions(), sets);
        const auto options = tuning.engineOptions(3);
        EXPECT_EQ(options.numberOfSpeakers, speakers);
        EXPECT_FLOAT_EQ(options.clusterThreshold, threshold);
        EXPECT_FLOAT_EQ(options.minimumGap, gap);
        EXPECT_EQ(options.segmentationThreads, 3);
        EXPECT_EQ(options.embeddingThreads, 3);
        // A request for 0 threads is raised to 1, while the 3 asked for above reaches both models
        // as it is.
        EXPECT_EQ(tuning.engineOptions(0).segmentationThreads, 1) << "at least one";
    }
    EXPECT_EQ(MeetingDiarizationTuning::defaultTuning().minimumSpeakerSpeechShare, 0.05);
    EXPECT_EQ(MeetingDiarizationTuning::defaultTuning().minimumSpeakerSpeechSeconds, 90);
}

} // namespace

namespace {

// The real meeting (two real voices taking turns, pauses, an overlap, music and noise) diarized
// with helpers that compute the engine's model calls ahead of it, as the application runs it, and
// without them: every call is answered by the helpers when the engine waits for them, and the
// spans are the same to the sample, so the record's turns and speakers are.
TEST(LocalDiarizerRealSpeech, HelpersGiveTheRealMeetingTheEnginesOwnSpans) {
    const test::RealMeeting& meeting = test::RealMeeting::get();
    QTemporaryDir folder;
    test::installSpeakerModels(folder.path(), {QStringLiteral("segmentation.onnx"), QStringLiteral("embedding.onnx")},
                               {}, test::speakerFeaturesDirectory());
    // Decoded once, so each run below gets identical samples and a difference in spans can only
    // come from the run itself.
    const auto samples = whisper::AudioDecoder::decode(meeting.mixed);
    const auto options = [](int helpers, bool fixed, bool waits) {
        auto chosen = MeetingDiarizationTuning::defaultTuning().engineOptions(1);
        chosen.helpers = helpers;
        chosen.fixedHelpers = fixed;
        chosen.engineWaitsForHelpers = waits;
        return chosen;
    };
    // The reference run without helpers; the later runs are compared with it for exact equality.
    const auto alone = whisper::SpeakerDiarizer::create(folder.path(), options(0, false, false))->process(samples);
    // Two empty results would also be equal, so an empty reference would make the comparisons
    // below meaningless.
    ASSERT_FALSE(alone.empty());
    std::set<int> speakers;
    for (const auto& segment : alone)
        speakers.insert(segment.speaker);
    // With a single speaker, matching spans would say little about whether helpers disturb who is
    // speaking.
    EXPECT_GE(speakers.size(), 2u);

    // A fixed set of four helpers, with the engine waiting for them, takes timing out of the run,
    // so each model call can be required to come from a helper.
    const auto waited = whisper::SpeakerDiarizer::create(folder.path(), options(4, true, true));
    EXPECT_EQ(waited->process(samples), alone);
    EXPECT_EQ(waited->lastAhead().answered, waited->lastAhead().calls);
    // Rules out 0 answered of 0 calls, which would satisfy the line above. A meeting of 100
    // seconds, for example, needs at least 101 calls.
    EXPECT_GT(waited->lastAhead().calls, int(meeting.seconds));

    // Here the engine does not wait and the helper count may change, so how many calls are
    // answered ahead depends on timing. The spans must not.
    const auto following = whisper::SpeakerDiarizer::create(folder.path(), options(4, false, false));
    {
        // Marks a transcription as running until the block ends, so the same diarizer is tried
        // first beside one and then without one.
        const whisper::SpeechThreadBudget::Transcribing beside;
        EXPECT_EQ(following->process(samples), alone);
    }
    EXPECT_EQ(following->process(samples), alone);
    // Describes the latest run: no result computed ahead may disagree with the call the engine
    // then made.
    EXPECT_EQ(following->lastAhead().mismatched, 0);
}

} // namespace
