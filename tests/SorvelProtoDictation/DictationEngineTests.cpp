// The dictation engine over a scripted recorder (the order of its answers is the test's), its
// message tables, and end to end: the private sound server's microphone through the real recorder
// to the fixture transducer from the loopback mirror.

#include "DictationTestSupport.h"
#include "ParakeetFixture.h"
#include "SorvelProto/Dictation/DictationEngine.h"
#include "SorvelWhisper/DictationError.h"
#include "SorvelWhisper/DictationNoSpeechError.h"
#include "SorvelWhisper/DictationSignalError.h"
#include "SorvelWhisper/WhisperError.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SpeechFiles.h"
#include "support/PulseAudioFixture.h"
#include "support/RunTask.h"

namespace sorvel::test {
namespace {

using proto::DictationEngine;
using whisper::DictationSessionID;
using whisper::DictationTick;

// A recorder whose streams, finishes and cancels the test hands out.
struct ScriptedRecorder {
    struct State {
        // Producers stay here after a session ends, which lets a test send a late tick. A repeated
        // id would keep its first producer, since emplace does not replace.
        std::map<quint64, async::Stream<DictationTick>::Producer> producers;
        std::vector<std::optional<whisper::DictationAutoStopPolicy>> policies;
        // Throws unless a test sets an answer, so a finish with no script fails as a recorder that
        // is not recording would.
        std::function<QString(quint64)> finish = [](quint64) -> QString { throw whisper::DictationError::notRecording(); };
        bool confirmCancel = true;
        std::vector<quint64> cancelled;
    };
    // Shared with the client's closures, so a test can change the answers after the engine has
    // taken its client.
    std::shared_ptr<State> state = std::make_shared<State>();

    // The lambdas are coroutines and read their captured state through the closure itself, so the
    // client has to outlive any task it started.
    proto::DictationRecorderLifecycleClient client() const {
        proto::DictationRecorderLifecycleClient made;
        made.start = [state = state](DictationSessionID id, std::optional<whisper::DictationAutoStopPolicy> policy)
            -> QCoro::Task<async::Stream<DictationTick>> {
            state->policies.push_back(policy);
            auto [stream, producer] = async::Stream<DictationTick>::make();
            state->producers.emplace(id.rawValue, std::move(producer));
            co_return stream;
        };
        made.finish = [state = state](DictationSessionID id) -> QCoro::Task<QString> {
            // A throw from the script is kept in the task and comes out where the engine awaits
            // it, not at the call.
            co_return state->finish(id.rawValue);
        };
        made.cancel = [state = state](DictationSessionID id) -> QCoro::Task<bool> {
            // Recorded before the answer, so refused cancels are listed as well.
            state->cancelled.push_back(id.rawValue);
            co_return state->confirmCancel;
        };
        return made;
    }
};

// The engine takes ownership of a transcriber, but the text in these tests comes through the
// recorder client.
std::unique_ptr<whisper::WhisperLocalTranscriber> unusedTranscriber() {
    return std::make_unique<whisper::WhisperLocalTranscriber>(
        whisper::WhisperRuntimeConfiguration::approvedBatch(false),
        whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(std::chrono::seconds(1))));
}

class DictationEngineTest : public HomeTest {
protected:
    // Ticks reach the engine through the event loop, and one may need more than one pass. This
    // waits for no time to pass, so it suits only work that is already queued.
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void startHeld(quint64 id) { runTask(engine.start(DictationSessionID{id}, true)); }

    ScriptedRecorder recorder;
    DictationEngine engine{unusedTranscriber(), recorder.client()};
    std::vector<quint64> stopped;
    std::vector<QCoro::Task<>> running;
};

TEST_F(DictationEngineTest, TheOwningSessionsLevelIsShownAndItsEndIsTold) {
    // Set before the start, so the end of the stream cannot come before there is anyone to tell.
    engine.autoStopped = [this](DictationSessionID id) { stopped.push_back(id.rawValue); };
    startHeld(1);
    ASSERT_EQ(recorder.state->policies.size(), 1u);
    EXPECT_EQ(recorder.state->policies[0], whisper::DictationAutoStopPolicy::heldKey());
    EXPECT_EQ(recorder.state->policies[0]->maxDuration, 180.0);
    auto& producer = recorder.state->producers.at(1);
    // The first number is the level, which is what the engine shows.
    producer.yield({0.4, 0.1});
    settle();
    EXPECT_DOUBLE_EQ(engine.level(), 0.4);
    // The recorder's own stop (the held key's limit) ends the stream.
    producer.finish();
    settle();
    EXPECT_EQ(engine.level(), 0.0);
    EXPECT_EQ(stopped, std::vector<quint64>{1});

    // Another session cannot take the stream while 1 still owns it.
    auto second = started(engine.start(DictationSessionID{2}, false), running);
    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    EXPECT_TRUE(failureOf<whisper::CancellationError>(second));
    // Session 2 did reach the recorder, so its policy is recorded; the engine then cancels it
    // there instead of leaving a recording nobody owns.
    EXPECT_EQ(recorder.state->policies[1], std::nullopt) << "not held: the recorder's base policy";
    EXPECT_EQ(recorder.state->cancelled, std::vector<quint64>{2});

    // An auto-stopped session still finishes with its text.
    recorder.state->finish = [](quint64) { return QStringLiteral("три минуты речи"); };
    // The stream's end did not give up ownership: session 1 still holds its place until this
    // finish, after which session 3 can start.
    EXPECT_EQ(runTask(engine.finish(DictationSessionID{1})), QStringLiteral("три минуты речи"));
    startHeld(3);
    EXPECT_EQ(recorder.state->producers.count(3), 1u);
}

TEST_F(DictationEngineTest, FinishAndCancelReleaseTheLevelStream) {
    startHeld(1);
    recorder.state->producers.at(1).yield({0.7, 0.1});
    settle();
    ASSERT_DOUBLE_EQ(engine.level(), 0.7);
    // Run through started rather than runTask, so that the failure can be examined afterwards.
    auto finishing = started(engine.finish(DictationSessionID{1}), running);
    ASSERT_TRUE(waitUntil([&] { return finishing->done; }));
    EXPECT_TRUE(failureOf<whisper::DictationError>(finishing)) << "notRecording passes on";
    // The level is released even though the finish threw; otherwise it would stay at 0.7 with no
    // session behind it.
    EXPECT_EQ(engine.level(), 0.0);
    // A late tick of the released stream no longer moves the level.
    recorder.state->producers.at(1).yield({0.9, 0.2});
    settle();
    EXPECT_EQ(engine.level(), 0.0);

    startHeld(2);
    recorder.state->producers.at(2).yield({0.5, 0.1});
    settle();
    recorder.state->confirmCancel = false;
    // Refused by the recorder, so the session may still be recording and must keep its level. The
    // second cancel, once confirmed, brings it to 0.
    EXPECT_FALSE(runTask(engine.cancel(DictationSessionID{2})));
    EXPECT_DOUBLE_EQ(engine.level(), 0.5) << "an unconfirmed cancel leaves the stream with its owner";
    recorder.state->confirmCancel = true;
    EXPECT_TRUE(runTask(engine.cancel(DictationSessionID{2})));
    EXPECT_EQ(engine.level(), 0.0);
    // A new start succeeds only if session 2 gave up the stream; while it was owned, this would
    // end in a cancellation as in the test above.
    startHeld(3);
}

TEST_F(DictationEngineTest, AStartStoppedMeanwhileCancelsItsSession) {
    std::stop_source stop;
    // Requested before the start, so the outcome does not depend on timing.
    stop.request_stop();
    auto starting = started(engine.start(DictationSessionID{4}, true, stop.get_token()), running);
    ASSERT_TRUE(waitUntil([&] { return starting->done; }));
    EXPECT_TRUE(failureOf<whisper::CancellationError>(starting));
    // The recorder is told to cancel as well, since throwing alone could leave session 4 open
    // there, and session 5 must be able to start.
    EXPECT_EQ(recorder.state->cancelled, std::vector<quint64>{4});
    startHeld(5);
}

TEST(DictationMessagesTest, TraceMessagesNameTheReason) {
    using S = whisper::DictationSignalError;
    // The runtime_error row has no type of its own to go by: its text alone makes it read as
    // cancelled. The unavailable model's message is passed on as it stands.
    const struct {
        std::exception_ptr error;
        const char* text;
    } cases[] = {
        {std::make_exception_ptr(S::nonFiniteSample()), "Сбой распознавания (invalid_signal non_finite_sample)"},
        {std::make_exception_ptr(S::nonFiniteConfidence()), "Сбой распознавания (invalid_signal non_finite_confidence)"},
        {std::make_exception_ptr(S::analysisUnavailable()), "Сбой распознавания (invalid_signal analysis_unavailable)"},
        {std::make_exception_ptr(whisper::DictationError::alreadyRunning()), "Диктовка уже идёт"},
        {std::make_exception_ptr(std::runtime_error("Cancelled model load")), "Разбор отменён"},
        {std::make_exception_ptr(proto::ParakeetUnavailableError(QStringLiteral("Качается 5%"))), "Качается 5%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationEngine::traceMessage(c.error), QString::fromUtf8(c.text)) << c.text;
    const auto noSpeech = std::make_exception_ptr(whisper::DictationNoSpeechError::automaticStop());
    // The reason for hearing nothing follows in brackets, as it does for signal errors.
    EXPECT_EQ(DictationEngine::traceMessage(noSpeech), QStringLiteral("Не расслышал (automatic_stop)"));
}

// The real recorder on the sound server's microphone, recognising with the dictation model.
class DictationEngineOnTheSoundServerTest : public ParakeetTest {
protected:
    // Members are built in this order and destroyed in reverse: the sound server is there before
    // the recorder and goes after it, and the recorder outlives the engine whose client uses it.
    PulseAudioFixture pulse;
    std::unique_ptr<proto::ParakeetState> state = makeState();
    std::unique_ptr<whisper::WhisperLocalTranscriber> whisperModel = unusedTranscriber();
    // The recorder holds on to the fixture through this closure and takes the transcriber by
    // reference, so both models are declared above it.
    whisper::WhisperDictationRecorder recorder{
        *whisperModel, [this](std::vector<float> samples) -> QCoro::Task<whisper::DictationSpeechResult> {
            auto recognising = state->transcribe(std::move(samples));
            co_return co_await std::move(recognising);
        }};
    DictationEngine engine{unusedTranscriber(), proto::DictationRecorderLifecycleClient::live(recorder)};
};

TEST_F(DictationEngineOnTheSoundServerTest, HeldSpeechIsRecognisedByTheDictationModel) {
    prepared(*state);
    ASSERT_EQ(state->phase().kind, proto::ParakeetState::Phase::Kind::ready);
    // Takes the first 2.5 s of the meeting and adds half a second of silence, 3 s in all, as
    // 16-bit mono at 48 kHz. The silence keeps the last word from ending right at the end of the
    // file.
    const QString speech = SpeechFiles::convert(
        QStringLiteral("dictation-held-speech-48k.wav"),
        {QStringLiteral("-t"), QStringLiteral("2.5"), QStringLiteral("-i"), SpeechFiles::meeting().path,
         QStringLiteral("-af"), QStringLiteral("apad=pad_dur=0.5"), QStringLiteral("-ar"), QStringLiteral("48000"),
         QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    double loudest = 0;
    // The level rises and falls with the voice, so the peak is kept; a poll of the current level
    // could miss a short loud moment.
    QObject::connect(&engine, &DictationEngine::levelChanged, [&] { loudest = std::max(loudest, engine.level()); });
    // Started before the file is fed, so that the opening words are not lost.
    runTask(engine.start(DictationSessionID{1}, true));
    pulse.feedFile(speech);
    // Proof that sound reaches the recorder, so a silent microphone fails here and not as an empty
    // text further down.
    ASSERT_TRUE(waitUntil([&] { return loudest >= 0.3; }, std::chrono::seconds(20))) << "the speech was not heard";
    // The rest of the file, read by the source in real time.
    spin(std::chrono::milliseconds(2500));
    // The limit is generous because recognition itself runs inside the finish.
    const QString text = runTask(engine.finish(DictationSessionID{1}), std::chrono::seconds(60));
    EXPECT_FALSE(text.isEmpty());
    EXPECT_EQ(text, text.trimmed());
    EXPECT_EQ(engine.level(), 0.0);
    EXPECT_FALSE(recorder.isActive());
}

} // namespace
} // namespace sorvel::test
