/*
 * Takes the speaker embedding model through its life in a test home: download from a test mirror,
 * load, use, failure, reset and failed installs. A test either points the manifest override at a
 * mirror or puts files into the install folder, then drives engine() or install() to its end with
 * runTask. The outcome is read from three sides: the returned engine or thrown error, the phases
 * collected on modelChanged, and the journal without its times. Where only the sharing or
 * remembering of a load matters, a scripted loader takes the place of the real one.
 */
#include "JournalFiles.h"
#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SpeakerFixture.h"
#include "People/VoiceModelMirror.h"
#include "People/Voiceprints.h"
#include "support/FrozenPath.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using namespace sorvel;
using proto::Voiceprints;
using proto::VoiceModelMirror::MirrorError;
using Phase = Voiceprints::ModelPhase;
using test::SpeakerMirror;

const QStringList embeddingOnly{QStringLiteral("embedding.onnx")};

// Times differ from run to run, so they are cut off to let the tests compare whole journal lines.
QStringList journal() {
    return test::withoutTimes(test::readLines(proto::Trace::filePath()));
}

// Squares are summed as doubles, which keeps float rounding over 192 values well under the 1e-6
// tolerance used below.
double length(const std::vector<float>& vector) {
    double squares = 0;
    for (float value : vector)
        squares += double(value) * double(value);
    return std::sqrt(squares);
}

class VoiceModelTest : public test::HomeTest {
protected:
    // Publishing alone is not enough: the code under test finds the mirror through the override in
    // the user defaults, so this must run before engine() is called.
    void serve(const QByteArray& archive) {
        mirror.publish(test::voiceModel, archive);
        UserDefaults::standard()->setValue(QLatin1String(proto::VoiceModelMirror::manifestOverrideKey),
                                           mirror.manifestURL(test::voiceModel).toString());
    }
    // Every phase the store shows, in order.
    void watch(Voiceprints& prints) {
        // The signal's handler reads model() at the moment of the signal. It refers to both the
        // fixture and prints, and the connection ends when prints is destroyed, which happens
        // before the fixture goes.
        QObject::connect(&prints, &Voiceprints::modelChanged, [&] { phases.push_back(prints.model()); });
    }
    QString folder() const { return proto::VoiceModelMirror::installFolder(); }

    SpeakerMirror mirror;
    std::vector<Phase> phases;
};

TEST_F(VoiceModelTest, AFreshHomeDownloadsLoadsAndEmbedsUnitVectors) {
    EXPECT_EQ(folder(), home.dataHome() + QStringLiteral("/Sorvel/Models/campplus-coreml"));
    serve(SpeakerMirror::archive(embeddingOnly, {}, QStringLiteral("campplus")));
    Voiceprints prints;
    // Connected before engine() is called, otherwise the first downloading phase would be missed.
    watch(prints);
    auto engine = test::runTask(prints.engine());
    ASSERT_TRUE(engine);
    EXPECT_EQ(prints.model(), Phase::ready());
    // An ASSERT, because the checks below index from the end: with fewer than two phases, size() -
    // 2 would wrap round to a huge index.
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases.front(), Phase::downloading(std::nullopt));
    EXPECT_EQ(phases[phases.size() - 2], Phase::loading());
    EXPECT_EQ(phases.back(), Phase::ready());
    // How many progress reports arrive is not fixed, so only the phases between the first and the
    // last two are checked by kind. With 5 phases that is indexes 1 and 2; with exactly 3 the loop
    // does not run. Writing i + 2 < size() avoids an unsigned subtraction.
    for (std::size_t i = 1; i + 2 < phases.size(); ++i) {
        EXPECT_EQ(phases[i].kind, Phase::Kind::downloading);
        EXPECT_TRUE(phases[i].fraction);
    }
    // Progress reports leave no trace here: however many there were, the journal holds one line
    // for the start, one for the arrival and one for the load.
    EXPECT_EQ(journal(),
              (QStringList{QStringLiteral("действие · голоса: качаю модель отпечатков с зеркала"),
                           QStringLiteral("действие · голоса: модель отпечатков приехала с зеркала"),
                           QStringLiteral("действие · голоса: поднимаю модель отпечатков")}));
    EXPECT_EQ(proto::VoiceModelMirror::missingFile(folder()), std::nullopt);

    const auto& recording = test::TwoVoiceRecording::get();
    const auto samples = whisper::AudioDecoder::decode(recording.path);
    const auto& turn = recording.turns.front();
    // Turn times are in seconds and the samples are indexed at 16000 per second, so a turn from
    // 1.5 s to 3 s would be samples 24000 up to, but not including, 48000.
    auto embedding = engine->embed(std::vector<float>(samples.begin() + std::ptrdiff_t(turn.start * 16000),
                                                      samples.begin() + std::ptrdiff_t(turn.end * 16000)));
    const auto vector = test::runTask(std::move(embedding));
    ASSERT_EQ(vector.size(), 192u);
    EXPECT_NEAR(length(vector), 1.0, 1e-6);
    // The call stands outside EXPECT_THROW, so for empty input the error has to come out of the
    // running task and not out of embed() itself.
    auto silence = engine->embed({});
    EXPECT_THROW(test::runTask(std::move(silence)), ForeignError);

    // Once ready, the engine is the same one, and nothing is fetched or loaded again.
    const int requests = mirror.requestCount();
    EXPECT_EQ(test::runTask(prints.engine()), engine);
    EXPECT_EQ(mirror.requestCount(), requests);
    EXPECT_EQ(journal().size(), 3);
}

TEST_F(VoiceModelTest, ACompleteFolderIsOnlyLoaded) {
    test::installSpeakerModels(folder(), embeddingOnly);
    Voiceprints prints;
    watch(prints);
    ASSERT_TRUE(test::runTask(prints.engine()));
    // The whole list is compared, so even a brief downloading phase would fail the test.
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::loading(), Phase::ready()}));
    EXPECT_EQ(journal(), QStringList{QStringLiteral("действие · голоса: поднимаю модель отпечатков")});
    EXPECT_EQ(mirror.requestCount(), 0);
}

TEST_F(VoiceModelTest, ARefusedModelFailsAsLoadFailedAndTheResetDeletesIt) {
    const QString embedding = QStringLiteral("embedding.onnx");
    // All other metadata is kept from the working fixture, so the changed output_dim is the only
    // reason for the model to be refused.
    auto entries = test::fixtureMetadata(embedding);
    for (auto& [key, value] : entries)
        if (key == QLatin1String("output_dim")) value = QStringLiteral("256");
    // The file is present under its expected name, so the failure has to come from loading it and
    // not from a missing file.
    test::installSpeakerModels(
        folder(), embeddingOnly,
        {{embedding, test::withOnnxMetadata(test::speakerFixtureFile(embedding), entries)}});
    Voiceprints prints;
    // A try block instead of EXPECT_THROW, since the error's value and text are checked too;
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        test::runTask(prints.engine());
        ADD_FAILURE() << "a 256-value model loaded";
    } catch (const MirrorError& error) {
        EXPECT_EQ(error, MirrorError::loadFailed(QStringLiteral("sherpa-onnx"), 8));
        EXPECT_EQ(error.traceDescription(), QStringLiteral("sherpa-onnx не поднял модель: sherpa-onnx 8"));
    }
    // The phase carries a short text for the user, while the technical cause goes only to the
    // journal line checked next.
    EXPECT_EQ(prints.model(), Phase::failed(QStringLiteral("Модель голосов не загрузилась.")));
    EXPECT_EQ(
        journal().last(),
        QStringLiteral(
            "ОТКАЗ · голоса: модель отпечатков не поднялась - sherpa-onnx не поднял модель: sherpa-onnx 8"));
    // After loadFailed the files themselves are at fault, so the reset removes the folder. Compare
    // AFailureIsRememberedUntilTheReset, where another kind of error leaves them in place.
    prints.resetModel();
    EXPECT_EQ(prints.model(), Phase::idle());
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

// A loader of the test's own: what engine() does with whatever a loader does.
struct ScriptedLoader {
    int calls = 0;
    // Must be set before the loader is called: calling an empty std::function throws
    // std::bad_function_call.
    std::function<QCoro::Task<Voiceprints::Engine>(Voiceprints::PhaseCallback)> body;

    // The returned loader holds a pointer to this object, so the script must stay alive and in
    // place for as long as the loader may be called.
    Voiceprints::ModelLoader loader() {
        return [this](Voiceprints::PhaseCallback phase) {
            // Counted before the body runs, so a load that fails is counted as well.
            ++calls;
            return body(std::move(phase));
        };
    }
};

// Both parameters are taken by value, because the coroutine goes on after its caller's temporaries
// are gone.
QCoro::Task<Voiceprints::Engine> loadAfterAPause(Voiceprints::PhaseCallback phase, QString folder) {
    phase(Phase::downloading(std::nullopt));
    // QCoro tasks start running as soon as they are created, so this pause is what leaves the load
    // unfinished when the second caller arrives.
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(50));
    co_await pause;
    phase(Phase::loading());
    // A download report posted before loading began lands after it.
    phase(Phase::downloading(0.4));
    auto loading = proto::VoiceEmbedder::load(folder);
    co_return co_await std::move(loading);
}

// The co_return is not reached, but it makes this function a coroutine. The exception is therefore
// kept in the task and thrown to whoever awaits it, instead of leaving the call directly.
QCoro::Task<Voiceprints::Engine> failWith(std::exception_ptr error) {
    std::rethrow_exception(error);
    co_return Voiceprints::Engine();
}

TEST_F(VoiceModelTest, ConcurrentCallersShareOnePreparationAndLateProgressIsDropped) {
    test::installSpeakerModels(folder(), embeddingOnly);
    Voiceprints prints;
    watch(prints);
    ScriptedLoader script;
    script.body = [this](Voiceprints::PhaseCallback phase) {
        return loadAfterAPause(std::move(phase), folder());
    };
    prints.loadModel = script.loader();
    Voiceprints::Engine first;
    Voiceprints::Engine second;
    // The lambda is kept in a named variable because its captures live in the lambda object, not
    // in the coroutine's frame; it has to outlast the task.
    auto both = [&]() -> QCoro::Task<> {
        // Both calls are made before either is awaited. Awaiting a first would finish the load and
        // leave nothing to share.
        auto a = prints.engine();
        auto b = prints.engine();
        first = co_await std::move(a);
        second = co_await std::move(b);
    };
    test::runTask(both());
    EXPECT_EQ(script.calls, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    // The 0.4 report sent after loading began is absent, so the phase did not go back from loading
    // to downloading.
    EXPECT_EQ(phases,
              (std::vector<Phase>{Phase::downloading(std::nullopt), Phase::loading(), Phase::ready()}));
}

TEST_F(VoiceModelTest, AFailureIsRememberedUntilTheReset) {
    Voiceprints prints;
    ScriptedLoader script;
    script.body = [](Voiceprints::PhaseCallback) {
        return failWith(std::make_exception_ptr(std::runtime_error("disk on fire")));
    };
    prints.loadModel = script.loader();
    EXPECT_THROW(test::runTask(prints.engine()), std::runtime_error);
    EXPECT_EQ(prints.model(), Phase::failed(QStringLiteral("Модель голосов не загрузилась.")));
    // For an error other than MirrorError the journal names the type only; the message "disk on
    // fire" does not appear.
    EXPECT_EQ(journal().last(),
              QStringLiteral("ОТКАЗ · голоса: модель отпечатков не поднялась - std::runtime_error"));
    // The second call does not repeat the original exception: it throws ModelUnavailable with the
    // remembered text, and the loader is not run again.
    try {
        test::runTask(prints.engine());
        ADD_FAILURE() << "no failure";
    } catch (const Voiceprints::ModelUnavailable& unavailable) {
        EXPECT_EQ(unavailable.reason(), QStringLiteral("Модель голосов не загрузилась."));
        EXPECT_EQ(unavailable.userText(), unavailable.reason());
    }
    EXPECT_EQ(script.calls, 1);

    // Not a refusal of the files: the reset keeps them.
    test::installSpeakerModels(folder(), embeddingOnly);
    prints.resetModel();
    EXPECT_EQ(prints.model(), Phase::idle());
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/embedding.onnx")));
    // After the reset the loader runs afresh, so the original error is back in place of
    // ModelUnavailable and the count goes to 2.
    EXPECT_THROW(test::runTask(prints.engine()), std::runtime_error);
    EXPECT_EQ(script.calls, 2);
}

// One row of the table below: how the mirror is set up, and what the user and the journal should
// be told.
struct InstallFailure {
    const char* name;
    std::function<void(SpeakerMirror&)> publish;
    QString userText;
    // The journal text, when the case fixes it.
    QString traceText;
    // The old install cannot be moved: the swap fails after a good download.
    bool frozenInstall = false;
};

TEST_F(VoiceModelTest, InstallFailuresKeepTheOldModelAndSayWhatWentWrong) {
    const QString broken = QStringLiteral("Зеркало не отдало модель голосов.");
    const std::vector<InstallFailure> failures{
        {"incomplete",
         [](SpeakerMirror& m) {
             // A well-formed archive with a matching digest that simply lacks embedding.onnx, so
             // the completeness check has to catch it.
             m.publish(test::voiceModel,
                       test::makeZip({{QStringLiteral("model/readme.txt"), "no model", {}}}));
         },
         QStringLiteral("Модель голосов приехала не целиком."),
         QStringLiteral("в архиве нет embedding.onnx")},
        {"bad checksum",
         [](SpeakerMirror& m) {
             m.publishWithWrongDigest(test::voiceModel, SpeakerMirror::archive(embeddingOnly));
         },
         QStringLiteral("Модель голосов скачалась повреждённой."),
         {}},
        {"no model role",
         [](SpeakerMirror& m) {
             m.publish(test::voiceModel, SpeakerMirror::archive(embeddingOnly), QStringLiteral("linux-x64"),
                       QStringLiteral("weights"));
         },
         broken,
         {}},
        {"no platform",
         [](SpeakerMirror& m) {
             // The published entry is for another platform, which ends in the same user text as a
             // manifest that cannot be found.
             m.publish(test::voiceModel, SpeakerMirror::archive(embeddingOnly),
                       QStringLiteral("macos-arm64"));
         },
         broken,
         {}},
        {"404", [](SpeakerMirror&) {}, broken, {}},
        {"failed swap",
         [](SpeakerMirror& m) { m.publish(test::voiceModel, SpeakerMirror::archive(embeddingOnly)); },
         broken,
         {},
         true},
    };
    // Plain text is enough for the old model, as install() is called directly and only the bytes
    // are compared afterwards.
    const QString before = QStringLiteral("an older model");
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        test::installSpeakerModels(folder(), embeddingOnly,
                                   {{QStringLiteral("embedding.onnx"), before.toUtf8()}});
        // A new mirror for each row, hiding the fixture's one, so nothing published for an earlier
        // row can answer this one.
        SpeakerMirror served;
        UserDefaults::standard()->setValue(QLatin1String(proto::VoiceModelMirror::manifestOverrideKey),
                                           served.manifestURL(test::voiceModel).toString());
        failure.publish(served);
        // Declared at the level of the loop body so that the folder stays frozen through the
        // install and the checks after it.
        const std::optional<test::FrozenPath> frozen =
            failure.frozenInstall ? std::make_optional<test::FrozenPath>(folder()) : std::nullopt;
        // Where the system does not allow freezing, the swap would succeed, so the row is skipped
        // with a note instead of failing.
        if (frozen && !frozen->frozen()) {
            std::cout << "a folder cannot be made immutable here: no failed swap\n";
            continue;
        }
        try {
            test::runTask(proto::VoiceModelMirror::install(
                folder(), mirror::ModelMirrorDownloader::live(std::chrono::seconds(5)), {}));
            ADD_FAILURE() << "installed";
        } catch (const MirrorError& error) {
            EXPECT_EQ(error.errorDescription(), failure.userText);
            if (!failure.traceText.isEmpty()) {
                EXPECT_EQ(error.traceDescription(), failure.traceText);
            }
            // Only the beginning is compared; the remainder of the text is left open.
            if (frozen) {
                EXPECT_TRUE(
                    error.traceDescription().startsWith(QStringLiteral("не удалось положить файлы: ")))
                    << error.traceDescription().toStdString();
            }
        }
        EXPECT_EQ(test::readFile(folder() + QStringLiteral("/embedding.onnx")), before.toUtf8());
        // No staging folder may be left beside the install folder. Their names begin with a dot,
        // and QDir lists such entries only with the Hidden flag.
        EXPECT_TRUE(
            QDir(QFileInfo(folder()).path())
                .entryList({QStringLiteral(".sorvel-model-mirror-*")}, QDir::AllEntries | QDir::Hidden)
                .isEmpty());
    }
}

} // namespace
