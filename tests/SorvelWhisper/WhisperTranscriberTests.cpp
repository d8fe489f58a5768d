#include "SorvelWhisper/LocalWhisperTokenizer.h"
#include "SorvelWhisper/MeetingRecordingTranscriptionGate.h"
#include "SorvelWhisper/OnnxSessionTuning.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/WhisperRuntimeInstaller.h"
#include "SorvelWhisper/WhisperRuntimePreparation.h"
#include "SorvelWhisper/WhisperRuntimeVerifier.h"
#include "RealSpeech.h"
#include "WhisperFixture.h"
#include "support/BuildTree.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

using namespace sorvel;
using namespace sorvel::whisper;
using namespace sorvel::test;

namespace {

using S = WhisperRuntimeState;

std::vector<float> tone(double seconds) {
    std::vector<float> samples(std::size_t(seconds * WhisperRecognizer::sampleRate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / WhisperRecognizer::sampleRate));
    return samples;
}

class WhisperTranscriberTest : public HomeTest {
protected:
    WhisperMirror mirror;
    WhisperLocalTranscriber transcriber{testConfiguration(mirror.manifestURL()), liveDownloader()};
    const WhisperRuntimeConfiguration& configuration() const { return transcriber.configuration(); }

    WhisperError prepareError() {
        try {
            runTask(transcriber.prepare());
        } catch (const WhisperError& error) {
            return error;
        }
        ADD_FAILURE() << "prepare succeeded";
        return WhisperError::chunkLost();
    }

    // Nothing of the model was put in place, and no work folder is left behind.
    void expectNothingInstalled() {
        const QStringList entries =
            QDir(configuration().modelStorageRootPath)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(entries, QStringList{".whisper-runtime.lock"});
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(configuration().modelStorageRootPath).path() + "/evil.txt"));
    }
};

} // namespace

TEST_F(WhisperTranscriberTest, FreshHomeDownloadsInstallsAndLoadsIntoTheEngine) {
    EXPECT_EQ(transcriber.currentReadiness().state,
              (S{S::ModelMissing{configuration().model, configuration().modelDirectoryPath}}));
    mirror.slowModelDownload(8, std::chrono::milliseconds(150));

    auto stream = WhisperRuntimePreparation::events(transcriber);
    std::vector<WhisperRuntimeReadiness> seen;
    while (auto value = runTask(stream.next()))
        seen.push_back(*value);

    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.back().state, (S{S::Ready{configuration().model}}));
    std::vector<double> fractions;
    for (const auto& readiness : seen)
        if (const auto* downloading = std::get_if<S::Downloading>(&readiness.state.value))
            if (downloading->progress) fractions.push_back(*downloading->progress);
    ASSERT_GE(fractions.size(), 2u) << "the download's progress should be seen moving";
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_LT(fractions.front(), fractions.back());
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_NE(seen[i], seen[i - 1]);

    EXPECT_TRUE(QFileInfo(configuration().modelDirectoryPath).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(WhisperRuntimeInstaller::installMarkerPath(configuration())));
    EXPECT_EQ(QDir(configuration().modelStorageRootPath)
                  .entryList({".SorvelWhisperMirror-*"}, QDir::AllEntries | QDir::Hidden),
              QStringList{});

    const auto recognizer = transcriber.recognizer();
    ASSERT_TRUE(recognizer);
    const RecognizerOutput output = recognizer->decode(tone(3.0));
    EXPECT_EQ(output.language, "ru");
    ASSERT_FALSE(output.tokens.empty());
    double previous = 0;
    for (const auto& token : output.tokens) {
        ASSERT_TRUE(token.start && token.duration);
        EXPECT_GE(*token.start, previous);
        previous = *token.start;
    }
    EXPECT_FALSE(output.segments.empty());
    EXPECT_TRUE(
        recognizer->decode(std::vector<float>(WhisperRecognizer::minimumSamples - 1, 0.1f)).tokens.empty());

    // Loaded: another preparation returns at once, without the network.
    const int requests = mirror.mirror().server().requestCount();
    runTask(transcriber.prepare());
    EXPECT_EQ(mirror.mirror().server().requestCount(), requests);
}

TEST_F(WhisperTranscriberTest, AnArchiveWithInt8WeightsInstallsAndDecodesWithThem) {
    mirror.publish(whisperModelZip(QStringLiteral("openai_whisper-fixture"), true), whisperTokenizerZip());
    runTask(transcriber.prepare());
    EXPECT_TRUE(transcriber.currentReadiness().isReady());
    const auto files = WhisperRuntimeVerifier::modelFiles(configuration().modelDirectoryPath);
    EXPECT_EQ(QFileInfo(files.encoder).fileName(), "encoder.int8.onnx");
    EXPECT_EQ(QFileInfo(files.decoder).fileName(), "decoder.int8.onnx");
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(files.encoder).path() + "/encoder.onnx"));
    const RecognizerOutput output = transcriber.recognizer()->decode(tone(3.0));
    EXPECT_EQ(output.language, "ru");
    EXPECT_FALSE(output.tokens.empty());
    EXPECT_FALSE(output.segments.empty());
}

TEST_F(WhisperTranscriberTest, BadDownloadsFailWithTheirErrorAndInstallNothing) {
    const QByteArray model = whisperModelZip();
    const QByteArray tokenizer = whisperTokenizerZip();
    const QByteArray slip = makeZip({{"../evil.txt", "evil", {}}, {"m/encoder.onnx", "x", {}}});
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<void(const WhisperError&)> check;
    } cases[] = {
        {"bad checksum",
         [&] {
             mirror.publish(model, tokenizer);
             mirror.files[0].sha256 = QString(64, QLatin1Char('0'));
             mirror.mirror().publish(
                 "/whisper/manifest.json",
                 LoopbackMirror::manifest("whisper-large-v3-turbo", {{"linux-x64", mirror.files}}));
         },
         [](const WhisperError& e) {
             EXPECT_EQ(e.kind(), WhisperError::Case::modelArchiveVerificationFailed);
             EXPECT_EQ(e.detail(), "model");
             EXPECT_TRUE(e.reason().startsWith("Expected 0000")) << e.reason().toStdString();
         }},
        {"truncated file",
         [&] {
             mirror.publish(model, tokenizer);
             mirror.mirror().publish("/whisper/model.zip", model.left(model.size() / 2));
         },
         [](const WhisperError& e) {
             EXPECT_EQ(e.kind(), WhisperError::Case::modelArchiveVerificationFailed);
         }},
        {"no linux-x64", [&] { mirror.publish(model, tokenizer, "macos-arm64"); },
         [](const WhisperError& e) {
             EXPECT_EQ(e, WhisperError::modelMirrorPlatformUnavailable("linux-x64", "missing"));
         }},
        {"archive leaving its folder", [&] { mirror.publish(slip, tokenizer); },
         [](const WhisperError& e) {
             EXPECT_EQ(e.kind(), WhisperError::Case::modelArchiveVerificationFailed);
             EXPECT_TRUE(e.reason().contains("за пределы папки")) << e.reason().toStdString();
         }},
        {"manifest without tokenizer",
         [&] {
             mirror.publish(model, tokenizer);
             mirror.mirror().publish(
                 "/whisper/manifest.json",
                 LoopbackMirror::manifest("whisper-large-v3-turbo", {{"linux-x64", {mirror.files[0]}}}));
         },
         [](const WhisperError& e) {
             EXPECT_EQ(e, WhisperError::modelManifestInvalid("В манифесте нет модели или словаря."));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const WhisperError error = prepareError();
        c.check(error);
        EXPECT_EQ(transcriber.currentReadiness().state, (S{S::Failed{error}}));
        expectNothingInstalled();
        EXPECT_FALSE(transcriber.recognizer());
    }
}

// Run as a child by the test below: installs and dies half-way, as a killed worker would.
TEST(WhisperInstallKillHelper, DiesMidInstall) {
    if (qEnvironmentVariableIsEmpty("SORVEL_WHISPER_KILL_HELPER"))
        GTEST_SKIP() << "runs only as the child of KilledInstallIsRedone";
    const auto configuration = testConfiguration(QUrl("https://unused.example/manifest.json"));
    const QString base = configuration.modelStorageRootPath + "/.extract";
    copyWhisperFixture(base + "/model", base + "/tokenizer");
    WhisperRuntimeInstaller::Hooks hooks;
    hooks.didReach = [](WhisperRuntimeInstaller::Phase phase) {
        if (phase == WhisperRuntimeInstaller::Phase::modelFolderInstalled) std::raise(SIGKILL);
    };
    WhisperRuntimeInstaller::installDownloadedRuntime({base + "/model", base + "/tokenizer"}, configuration,
                                                      hooks);
}

TEST_F(WhisperTranscriberTest, KilledInstallIsRedoneAtTheNextPreparation) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("SORVEL_WHISPER_KILL_HELPER", "1");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=WhisperInstallKillHelper.DiesMidInstall"});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();

    EXPECT_EQ(readFile(WhisperRuntimeInstaller::installMarkerPath(configuration())), "installing");
    EXPECT_EQ(transcriber.currentReadiness().state,
              (S{S::ModelInvalid{configuration().model, "A previous model installation did not finish."}}));

    runTask(transcriber.prepare());
    EXPECT_TRUE(transcriber.currentReadiness().isReady());
    EXPECT_FALSE(QFileInfo::exists(WhisperRuntimeInstaller::installMarkerPath(configuration())));
    EXPECT_TRUE(mirror.mirror().server().requestCount() >= 3);
}

TEST_F(WhisperTranscriberTest, ModelOnDiskLoadsWithoutDownloadAndLeasesArbitrate) {
    copyWhisperFixture(configuration().modelStorageRootPath + "/somewhere/large-v3-v20240930_turbo-copy",
                       configuration().tokenizerDirectoryPath);
    copyWhisperFixture(configuration().modelStorageRootPath + "/.hidden-large-v3-v20240930_turbo",
                       "/nonexistent/unused");
    EXPECT_EQ(WhisperLocalTranscriber::resolveLocalModelDirectory(configuration()),
              configuration().modelStorageRootPath + "/somewhere/large-v3-v20240930_turbo-copy");
    EXPECT_EQ(transcriber.currentReadiness().state, (S{S::Unloaded{configuration().model}}));
    runTask(transcriber.load());
    EXPECT_TRUE(transcriber.currentReadiness().isReady());
    EXPECT_EQ(mirror.mirror().server().requestCount(), 0);

    const auto live = transcriber.reserveLiveRuntime();
    EXPECT_THROW(transcriber.reserveLiveRuntime(), WhisperError);
    transcriber.releaseLiveRuntime({QUuid::createUuid(), WhisperRuntimeActivity::liveCaptions});
    try {
        transcriber.reserveBatchRuntime();
        ADD_FAILURE();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error, WhisperError::runtimeBusy(WhisperRuntimeActivity::liveCaptions));
    }
    transcriber.releaseLiveRuntime(live);
    const auto batch = transcriber.reserveBatchRuntime();
    try {
        runTask(transcriber.load());
        ADD_FAILURE();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error, WhisperError::runtimeBusy(WhisperRuntimeActivity::batchTranscription));
    }
    try {
        runTask(
            transcriber.unloadForBatch({QUuid::createUuid(), WhisperRuntimeActivity::batchTranscription}));
        ADD_FAILURE();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error, WhisperError::runtimeBusy(WhisperRuntimeActivity::batchTranscription));
    }
    runTask(transcriber.unloadForBatch(batch));
    EXPECT_FALSE(transcriber.recognizer());
}

TEST_F(WhisperTranscriberTest, GateRequiresAnApprovedReadyModel) {
    WhisperLocalTranscriber unapproved(testConfiguration(mirror.manifestURL(), "large-v3"), liveDownloader());
    try {
        runTask(MeetingRecordingTranscriptionGate(unapproved).requireReadyToStartMeetingRecording());
        ADD_FAILURE();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error, WhisperError::modelInvalid(
                             "large-v3", "Meeting recording requires 'large-v3-v20240930_turbo'."));
    }
    EXPECT_EQ(
        unapproved.currentReadiness().state,
        (S{S::ModelInvalid{
            "large-v3", "Expected one of [\"large-v3-v20240930_626MB\", \"large-v3-v20240930_turbo\"]."}}));
    EXPECT_THROW(runTask(unapproved.prepare()), WhisperError);
    EXPECT_EQ(mirror.mirror().server().requestCount(), 0);

    const MeetingRecordingTranscriptionGate gate(transcriber);
    try {
        runTask(gate.requireReadyToStartMeetingRecording());
        ADD_FAILURE();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error.kind(), WhisperError::Case::modelMissing);
    }
    runTask(transcriber.prepare());
    EXPECT_TRUE(runTask(gate.requireReadyToStartMeetingRecording()).isReady());
}

TEST_F(WhisperTranscriberTest, CancelledPreparationIsRecorded) {
    mirror.slowModelDownload(20, std::chrono::milliseconds(200));
    std::stop_source stop;
    auto preparing = transcriber.prepare(stop.get_token());
    ASSERT_TRUE(waitUntil(
        [&] { return std::holds_alternative<S::Downloading>(transcriber.currentReadiness().state.value); }));
    stop.request_stop();
    try {
        runTask(std::move(preparing));
        ADD_FAILURE();
    } catch (const WhisperError& error) {
        EXPECT_EQ(error, WhisperError::cancelled());
    }
    ASSERT_TRUE(waitUntil(
        [&] { return transcriber.currentReadiness().state == S{S::Failed{WhisperError::cancelled()}}; }));
    mirror.publish(whisperModelZip(), whisperTokenizerZip());
    runTask(transcriber.prepare());
    EXPECT_TRUE(transcriber.currentReadiness().isReady());
}

class WhisperRecognizerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString model = dir.path() + "/model";
    void SetUp() override { copyWhisperFixture(model, dir.path() + "/tokenizer"); }

    void patch(const QString& name, const QByteArray& from, const QByteArray& to) {
        QByteArray bytes = readFile(model + "/" + name);
        ASSERT_TRUE(bytes.contains(from));
        bytes.replace(from, to);
        QFile file(model + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

TEST_F(WhisperRecognizerTest, RefusesWhatWouldEndTheProcess) {
    EXPECT_FALSE(WhisperRecognizer::check(model, "ru"));
    EXPECT_TRUE(WhisperRecognizer::check(model, "xx"));
    EXPECT_THROW(WhisperRecognizer::create(model, "xx"), ForeignError);
    EXPECT_EQ(WhisperRecognizer::engineVersion(), "1.13.4");

    // Same length, so the protobuf stays well-formed while the key goes missing.
    patch("encoder.onnx", "no_speech", "no_speecX");
    EXPECT_TRUE(WhisperRecognizer::check(model, "ru")->contains("no_speech"));
    patch("encoder.onnx", "no_speecX", "no_speech");
    EXPECT_FALSE(WhisperRecognizer::check(model, "ru"));

    QFile tokens(model + "/tokens.txt");
    ASSERT_TRUE(tokens.open(QIODevice::Append));
    tokens.write("<|endoftext|> 64\n");
    tokens.close();
    EXPECT_TRUE(WhisperRecognizer::check(model, "ru")->contains("tokens table"));
}

// A forced language is what the engine reports; an empty one has it detected among the model's
// own codes.
TEST_F(WhisperRecognizerTest, AnEmptyLanguageIsDetected) {
    EXPECT_FALSE(WhisperRecognizer::check(model, ""));
    EXPECT_EQ(WhisperRecognizer::create(model, "en")->decode(tone(3.0)).language, "en");
    const QString detected = WhisperRecognizer::create(model, "")->decode(tone(3.0)).language;
    EXPECT_TRUE(LocalWhisperTokenizer::languageCodes().contains(detected)) << detected.toStdString();
}

// The threads of this process.
int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// sherpa-onnx gives the encoder and the decoder one thread count. A lane's decoder steps on its
// caller's thread alone while other lanes hold the cores; the encoder has a pool of the count
// asked for less the callers, and a lone lane's step form a pool of its own of up to two more,
// used only while that encoder's pool stands idle.
TEST_F(WhisperRecognizerTest, OnlyTheEncoderAndALoneLanesStepsHavePools) {
    ASSERT_TRUE(OnnxSessionTuning::install()) << "the library no longer fits our declarations";
    const auto single = WhisperRecognizer::create(model, "ru", 1);
    ASSERT_TRUE(single->decodesInSteps());
    // Lanes share one pair of sessions: one encoder pool, which leaves a thread for each other
    // lane's caller, so all of them together run the threads asked for.
    const struct {
        int threads;
        int lanes;
        int encoderPool;
        int stepPool;
    } cases[] = {{2, 1, 1, 1}, {4, 1, 3, 2}, {6, 1, 5, 2}, {4, 2, 2, 0}, {7, 3, 4, 0}, {2, 2, 0, 0}};
    for (const auto& c : cases) {
        const int before = threadCount();
        const auto recognizer = WhisperRecognizer::create(model, "ru", c.threads, WhisperRecognizer::enginePadding, c.lanes);
        EXPECT_EQ(recognizer->lanes(), c.lanes);
        EXPECT_EQ(threadCount() - before, c.encoderPool + c.stepPool) << c.threads << " threads, " << c.lanes << " lanes";
        EXPECT_FALSE(recognizer->decode(tone(3.0)).tokens.empty());
    }
}

// Models over 2 GB keep their weights in a file beside the graph; the engine aborts the process
// when that file is missing, short or outside the folder, so the check refuses such a folder.
TEST_F(WhisperRecognizerTest, WeightsBesideTheGraphMustBeThereInFull) {
    const QString external = sourceDirectory() + "/tests/fixtures/models/whisper-external-weights";
    for (const char* name : {"encoder.onnx", "encoder.weights"}) {
        QFile::remove(model + "/" + name);
        ASSERT_TRUE(QFile::copy(external + "/" + name, model + "/" + name));
    }
    EXPECT_FALSE(WhisperRecognizer::check(model, "ru"));
    EXPECT_FALSE(WhisperRecognizer::create(model, "ru")->decode(tone(3.0)).tokens.empty());

    const QByteArray weights = readFile(model + "/encoder.weights");
    QFile file(model + "/encoder.weights");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(weights.left(weights.size() - 1));
    file.close();
    EXPECT_EQ(WhisperRecognizer::check(model, "ru"),
              "The encoder's weights file 'encoder.weights' is missing or incomplete.");
    QFile::remove(model + "/encoder.weights");
    EXPECT_TRUE(WhisperRecognizer::check(model, "ru"));
    EXPECT_THROW(WhisperRecognizer::create(model, "ru"), ForeignError);

    // Same length, so the protobuf stays well-formed while the weights point out of the folder.
    QDir(dir.path()).mkpath("coder.weight");
    ASSERT_TRUE(QFile::copy(external + "/encoder.weights", dir.path() + "/coder.weight/x"));
    patch("encoder.onnx", "encoder.weights", "../coder.weight");
    EXPECT_EQ(WhisperRecognizer::check(model, "ru"),
              "The encoder's weights file '../coder.weight' is missing or incomplete.");
}

// A copy of a model folder, with or without its decoder's step form.
QString modelCopy(const QString& from, const QString& to, bool withSteps) {
    QDir().mkpath(to);
    for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files)) {
        if (!withSteps && file.fileName().startsWith(QLatin1String("decoder-"))) continue;
        QFile::link(file.absoluteFilePath(), to + "/" + file.fileName());
    }
    return to;
}

// The same words and segments, and with `times` the same word times to one of the alignment's
// 20-ms frames.
void expectSameOutput(const RecognizerOutput& steps, const RecognizerOutput& engine, bool times = true) {
    constexpr double frame = 0.0201;
    EXPECT_EQ(steps.text, engine.text);
    EXPECT_EQ(steps.language, engine.language);
    ASSERT_EQ(steps.tokens.size(), engine.tokens.size());
    for (std::size_t i = 0; i < steps.tokens.size(); ++i) {
        EXPECT_EQ(steps.tokens[i].text, engine.tokens[i].text) << i;
        ASSERT_EQ(steps.tokens[i].start.has_value(), engine.tokens[i].start.has_value()) << i;
        if (!times || !steps.tokens[i].start) continue;
        EXPECT_NEAR(*steps.tokens[i].start, *engine.tokens[i].start, frame) << i;
        EXPECT_NEAR(steps.tokens[i].duration.value_or(0), engine.tokens[i].duration.value_or(0), 2 * frame) << i;
    }
    ASSERT_EQ(steps.segments.size(), engine.segments.size());
    for (std::size_t i = 0; i < steps.segments.size(); ++i) {
        EXPECT_EQ(steps.segments[i].text, engine.segments[i].text) << i;
        EXPECT_EQ(steps.segments[i].start, engine.segments[i].start) << i;
        EXPECT_EQ(steps.segments[i].duration, engine.segments[i].duration) << i;
    }
}

// The step form answers every decoder call of the engine, whose own decoder then never runs: the
// words and the segments are the engine's own, with the language forced and detected (a piece then
// starts twice on the same cross keys), in both precisions. Not the word times: the random model's
// cross-attention is nearly flat, so its alignment follows the last digits (the engine's own times
// moved by more than a frame for 24-57 words of 44 such pieces when every 97th sample moved by 1e-6);
// the real model's test below holds them.
TEST(WhisperStepFormTest, AnswersAsTheEnginesDecoderDoes) {
    const RealMeeting& meeting = RealMeeting::get();
    std::vector<std::vector<float>> pieces{tone(3.0)};
    for (std::size_t i = 0; i < meeting.turns.size() && pieces.size() < 4; ++i)
        pieces.push_back(readWav(meeting.turns[i].alone).values);
    // Short pieces of the meeting's mix at many places and lengths, as a recording's first seconds.
    const std::vector<float> mix = readWav(meeting.mixed).values;
    for (std::size_t k = 0; k < 12; ++k) {
        const std::size_t from = (k * 7919 * 160) % (mix.size() / 2);
        const std::size_t length = std::min(mix.size() - from, std::size_t(16000 * (2 + k % 5)));
        pieces.emplace_back(mix.begin() + long(from), mix.begin() + long(from + length));
    }
    QTemporaryDir dir;
    for (const char* fixture : {"whisper", "whisper-int8"}) {
        const QString from = sourceDirectory() + "/tests/fixtures/models/" + fixture;
        const QString name = QLatin1String(fixture);
        for (const QString& language : {QStringLiteral("ru"), QString()}) {
            SCOPED_TRACE(name.toStdString() + " " + language.toStdString());
            const auto steps = WhisperRecognizer::create(modelCopy(from, dir.path() + "/steps-" + name, true), language);
            const auto engine = WhisperRecognizer::create(modelCopy(from, dir.path() + "/engine-" + name, false), language);
            // Greedy alone: the engine's loop has no fallback to compare with.
            steps->setFallback({});
            ASSERT_TRUE(steps->decodesInSteps());
            EXPECT_FALSE(engine->decodesInSteps());
            for (const std::vector<float>& piece : pieces)
                expectSameOutput(steps->decode(piece), engine->decode(piece), false);
            EXPECT_GT(steps->stepCalls(), pieces.size() * 10);
        }
    }
}

// Lanes decoding at once keep their caches apart: each piece decoded beside others gives what it
// gives alone.
TEST(WhisperStepFormTest, LanesSideBySideKeepTheirCachesApart) {
    ASSERT_TRUE(OnnxSessionTuning::install());
    const RealMeeting& meeting = RealMeeting::get();
    const QString folder = sourceDirectory() + "/tests/fixtures/models/whisper";
    const auto alone = WhisperRecognizer::create(folder, "ru");
    const auto lanes = WhisperRecognizer::create(folder, "ru", 4, WhisperRecognizer::enginePadding, 3);
    ASSERT_EQ(lanes->lanes(), 3);
    ASSERT_TRUE(lanes->decodesInSteps());
    std::vector<std::vector<float>> pieces;
    for (std::size_t i = 0; i < meeting.turns.size() && pieces.size() < 6; ++i)
        pieces.push_back(readWav(meeting.turns[i].alone).values);
    std::vector<RecognizerOutput> together(pieces.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        threads.emplace_back([&, i] { together[i] = lanes->decode(pieces[i]); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GE(lanes->mostDecodingAtOnce(), 2);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        expectSameOutput(together[i], alone->decode(pieces[i]), false);
    }
}

// A step form that will not load leaves the engine its own decoder: the folder still decodes.
TEST(WhisperStepFormTest, ADamagedStepFormLeavesTheEnginesDecoder) {
    QTemporaryDir dir;
    const QString from = sourceDirectory() + "/tests/fixtures/models/whisper";
    const QString folder = dir.path() + "/model";
    QDir().mkpath(folder);
    for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files))
        ASSERT_TRUE(QFile::copy(file.absoluteFilePath(), folder + "/" + file.fileName()));
    const QByteArray steps = readFile(folder + "/decoder-steps.onnx");
    QFile file(folder + "/decoder-steps.onnx");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(steps.left(steps.size() / 2));
    file.close();
    EXPECT_FALSE(WhisperRecognizer::check(folder, "ru"));
    const auto recognizer = WhisperRecognizer::create(folder, "ru");
    EXPECT_FALSE(recognizer->decodesInSteps());
    const auto engine = WhisperRecognizer::create(modelCopy(from, dir.path() + "/engine", false), "ru");
    expectSameOutput(recognizer->decode(tone(3.0)), engine->decode(tone(3.0)), false);
}

// The hub's whisper-tiny as the project's converter writes it, in both forms: the folder passes
// the checks, loads, and writes back what the real voices said, each turn of the meeting alone,
// with fewer than three words in twenty wrong (it gets about one in sixteen wrong, mostly the
// shortest answers).
TEST(WhisperRealModelTest, LoadsAModelFolderFromTheEnvironment) {
    const RealMeeting& meeting = RealMeeting::get();
    const auto configuration = testConfiguration(QUrl("https://unused.example/manifest.json"));
    for (const QString& name : {QStringLiteral("whisper-tiny"), QStringLiteral("whisper-tiny-int8")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = realModel(name);
        ASSERT_FALSE(WhisperRuntimeVerifier::validateModelDirectory(folder, configuration)) << folder.toStdString();
        const auto recognizer = WhisperRecognizer::create(folder, "en");
        QStringList written;
        for (const RealMeeting::Turn& turn : meeting.turns) {
            const RecognizerOutput output = recognizer->decode(readWav(turn.alone).values);
            EXPECT_EQ(output.language, "en");
            written.append(output.text);
        }
        const double error = wordErrorRate(meeting.words(), written.join(QLatin1Char(' ')));
        std::cout << name.toStdString() << ": word error " << error << "\n";
        EXPECT_LT(error, 0.15) << written.join(QLatin1Char('\n')).toStdString();
    }
}

// On the hub's whisper-tiny the step form writes what the engine's own decoder writes, turn by
// turn of the real meeting, the word times included (all 277 equal when measured). fp32 agrees to a few units in the fifth digit of the logits; int8
// re-quantises each activation, so a rounding of the last digit can flip one product and move the
// logits by up to 0.6 (the decoder against itself moves as much when the cross keys move by one
// part in a million): the one turn allowed to differ is for such a near-tie.
TEST(WhisperRealModelTest, TheStepFormWritesWhatTheEnginesDecoderWrites) {
    const RealMeeting& meeting = RealMeeting::get();
    QTemporaryDir dir;
    for (const QString& name : {QStringLiteral("whisper-tiny"), QStringLiteral("whisper-tiny-int8")}) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = realModel(name);
        // One lane of four threads: the steps share out over the three its encoder leaves idle.
        const auto steps =
            WhisperRecognizer::create(modelCopy(folder, dir.path() + "/steps-" + name, true), "en", 4);
        const auto engine = WhisperRecognizer::create(modelCopy(folder, dir.path() + "/engine-" + name, false), "en");
        steps->setFallback({});
        ASSERT_TRUE(steps->decodesInSteps()) << "the converter wrote no step form into " << folder.toStdString();
        QStringList bySteps;
        QStringList byEngine;
        int differing = 0;
        for (const RealMeeting::Turn& turn : meeting.turns) {
            const std::vector<float> samples = readWav(turn.alone).values;
            const RecognizerOutput inSteps = steps->decode(samples);
            const RecognizerOutput byItself = engine->decode(samples);
            bySteps.append(inSteps.text);
            byEngine.append(byItself.text);
            if (bySteps.last() == byEngine.last()) expectSameOutput(inSteps, byItself);
            if (bySteps.last() != byEngine.last()) {
                ++differing;
                std::cout << name.toStdString() << ": steps «" << bySteps.last().toStdString() << "», engine «"
                          << byEngine.last().toStdString() << "»\n";
            }
        }
        const double stepsError = wordErrorRate(meeting.words(), bySteps.join(QLatin1Char(' ')));
        const double engineError = wordErrorRate(meeting.words(), byEngine.join(QLatin1Char(' ')));
        std::cout << name.toStdString() << ": " << differing << " of " << meeting.turns.size()
                  << " turns differ; word error " << stepsError << " in steps, " << engineError << " by the engine\n";
        EXPECT_LE(differing, name.endsWith(QLatin1String("int8")) ? 1 : 0);
        EXPECT_LE(stepsError, engineError + 0.02);
    }
}

// Our decode loop gives what the engine's cannot: each token's log probability and the piece's
// no-speech probability, by which a decode is tried again at a higher temperature. On the real
// meeting's turns every token has its log probability, speech is far from the no-speech threshold
// and silence far above the speech, and any decode tried again leaves the meeting's words no worse
// than greedy decoding alone.
TEST(WhisperRealModelTest, TheStepFormJudgesEachDecodeByItsLikelihoods) {
    const RealMeeting& meeting = RealMeeting::get();
    const QString folder = realModel(QStringLiteral("whisper-tiny-int8"));
    const auto recognizer = WhisperRecognizer::create(folder, "en");
    const auto greedy = WhisperRecognizer::create(folder, "en");
    greedy->setFallback({});
    ASSERT_TRUE(recognizer->decodesInSteps());
    double mostNoSpeech = 0;
    QStringList written;
    QStringList greedyWritten;
    for (const RealMeeting::Turn& turn : meeting.turns) {
        const std::vector<float> samples = readWav(turn.alone).values;
        const RecognizerOutput output = recognizer->decode(samples);
        const RecognizerOutput alone = greedy->decode(samples);
        SCOPED_TRACE(output.text.toStdString());
        for (const RecognizerOutput::Token& token : output.tokens) {
            ASSERT_TRUE(token.logProbability);
            EXPECT_LE(*token.logProbability, 0.0);
        }
        ASSERT_TRUE(output.noSpeechProbability);
        mostNoSpeech = std::max(mostNoSpeech, *output.noSpeechProbability);
        if (output.temperature > 0)
            std::cout << "at " << output.temperature << ": «" << output.text.toStdString() << "», greedy «"
                      << alone.text.toStdString() << "»\n";
        written.append(output.text);
        greedyWritten.append(alone.text);
    }
    const RecognizerOutput silence = recognizer->decode(std::vector<float>(3 * WhisperRecognizer::sampleRate, 0.0F));
    ASSERT_TRUE(silence.noSpeechProbability);
    const double error = wordErrorRate(meeting.words(), written.join(QLatin1Char(' ')));
    const double greedyError = wordErrorRate(meeting.words(), greedyWritten.join(QLatin1Char(' ')));
    std::cout << recognizer->fallbacks() << " of " << meeting.turns.size() << " turns decoded again; word error "
              << error << " against " << greedyError << " greedy; no-speech at most " << mostNoSpeech
              << " in speech, " << *silence.noSpeechProbability << " in silence\n";
    EXPECT_LT(mostNoSpeech, 0.6);
    EXPECT_GT(*silence.noSpeechProbability, 5 * mostNoSpeech);
    EXPECT_LE(error, greedyError);
}

TEST_F(WhisperTranscriberTest, DownloaderReportsItsProgressSpans) {
    EXPECT_DOUBLE_EQ(WhisperMirrorProgress::map(1.3, 0.0, 0.7), 0.7);
    EXPECT_DOUBLE_EQ(WhisperMirrorProgress::map(-1, 0.7, 0.75), 0.7);
    EXPECT_DOUBLE_EQ(WhisperMirrorProgress::map(0.5, 0.7, 0.75), 0.725);

    const auto downloader = liveDownloader();
    const auto plan = runTask(downloader.resolveDownloadPlan(configuration(), {}));
    EXPECT_EQ(plan.platform, "linux-x64");
    EXPECT_EQ(plan.model, configuration().model);
    EXPECT_EQ(plan.totalBytes, mirror.files[0].size + mirror.files[1].size);
    std::vector<std::optional<double>> reports;
    const auto install = runTask(downloader.download(
        plan, configuration(), [&](std::optional<double> p) { reports.push_back(p); }, {}));
    EXPECT_EQ(install.modelDirectoryPath, configuration().modelDirectoryPath);
    EXPECT_EQ(install.tokenizerDirectoryPath, configuration().tokenizerDirectoryPath);
    ASSERT_GE(reports.size(), 7u);
    EXPECT_EQ(reports[0], 0.0);
    EXPECT_EQ(reports[1], 0.0);
    const std::vector<std::optional<double>> tail(reports.end() - 3, reports.end());
    EXPECT_EQ(tail, (std::vector<std::optional<double>>{0.75, 0.95, 1.0}));
    EXPECT_GE(std::count(reports.begin(), reports.end(), std::optional<double>(0.7)), 2);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
}

TEST_F(WhisperTranscriberTest, EventsOfAReadyOrFailingTranscriber) {
    mirror.publish(whisperModelZip(), whisperTokenizerZip(), "macos-arm64");
    auto failing = WhisperRuntimePreparation::events(transcriber);
    try {
        while (runTask(failing.next())) {
        }
        ADD_FAILURE() << "the stream should end with the preparation's error";
    } catch (const WhisperError& error) {
        EXPECT_EQ(error, WhisperError::modelMirrorPlatformUnavailable("linux-x64", "missing"));
    }

    mirror.publish(whisperModelZip(), whisperTokenizerZip());
    runTask(transcriber.prepare());
    auto ready = WhisperRuntimePreparation::events(transcriber);
    const auto first = runTask(ready.next());
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isReady());
    EXPECT_FALSE(runTask(ready.next()));
}
