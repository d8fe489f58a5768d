// The capture's session rules and the recorder's time rules and gates, on the capture's hooks and
// a manual clock.

#include "DictationTestSupport.h"
#include "SorvelWhisper/DictationAudioCapture.h"
#include "SorvelWhisper/DictationError.h"
#include "SorvelWhisper/DictationNoSpeechError.h"
#include "SorvelWhisper/DictationSignalError.h"
#include "SorvelWhisper/WhisperDictationRecorder.h"
#include "SorvelWhisper/WhisperError.h"

#include <QCoreApplication>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace sorvel::test {
namespace {

using whisper::CancellationError;
using whisper::DictationAudioCapture;
using whisper::DictationAudioCaptureHooks;
using whisper::DictationAutoStopPolicy;
using whisper::DictationError;
using whisper::DictationNoSpeechError;
using whisper::DictationSessionID;
using whisper::DictationSignalError;
using whisper::DictationSignalProfile;
using whisper::DictationSpeechResult;
using whisper::DictationStopReason;
using whisper::DictationTick;
using whisper::WhisperDictationRecorder;
using Kind = DictationAudioCapture::Phase::Kind;

// Only the order of the numbers matters: the capture refuses a session at or below the highest
// cancelled one, so a new dictation needs a higher number.
DictationSessionID session(quint64 number) {
    return {number};
}

// 16 kHz: a second of tone (RMS 0.07) in silence, speech enough for the Whisper preflight.
std::vector<float> utterance(double voicedSeconds = 1.0) {
    // Three seconds are 48,000 samples and the tone starts at sample 8,000, which is also the
    // start of a 1,600-sample frame. The default second of voice fills samples 8,000 to 23,999.
    // The argument may be at most 2.5, as 8,000 + 40,000 already reaches the end of the buffer.
    std::vector<float> samples(16000 * 3, 0.0f);
    for (std::size_t i = 8000; i < 8000 + std::size_t(voicedSeconds * 16000); ++i)
        samples[i] = 0.1f * float(std::sin(2 * M_PI * 220 * double(i) / 16000));
    return samples;
}

// The microphone behind the capture's hooks: a permission prompt the test answers, a level
// the test sets and the samples it hands over.
struct HookedMicrophone {
    // The hooks and the test share this state through a shared_ptr, so a test can change the
    // level, the samples or the answer after the capture has been built.
    struct State {
        // An engaged value answers the prompt at once. An empty one keeps the permission coroutine
        // waiting until the test answers.
        std::optional<bool> answer = true;
        async::Event answered;
        bool failStart = false;
        double level = 0;
        std::vector<float> samples = utterance();
        int starts = 0;
        int stops = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    [[nodiscard]] DictationAudioCaptureHooks hooks() const {
        return {[state = state] { return ask(state); },
                [state = state] {
                    // The throw comes before the count, so starts holds successful openings only.
                    if (state->failStart) throw std::runtime_error("device lost");
                    ++state->starts;
                },
                [state = state] {
                    ++state->stops;
                    return state->samples;
                },
                [state = state] { return state->level; }};
    }
    void prompt() { state->answer.reset(); }
    // The value is stored before the event is set, because the waiting coroutine checks it again
    // on waking. Processing events then gives that coroutine the chance to run on before the test
    // continues.
    void answer(bool allowed) {
        state->answer = allowed;
        state->answered.set();
        QCoreApplication::processEvents();
    }

private:
    // The state is taken by value so that the coroutine frame owns a share of it while suspended.
    // The loop waits again if it wakes without an answer; false is an answer too and ends the
    // loop.
    static QCoro::Task<bool> ask(std::shared_ptr<State> state) {
        while (!state->answer) {
            state->answered.reset();
            co_await state->answered;
        }
        co_return *state->answer;
    }
};

// The order of the members counts: the capture is built from the microphone's hooks, and the
// running tasks, declared last, are destroyed before the capture they work on.
class CaptureTest : public ::testing::Test {
protected:
    HookedMicrophone microphone;
    DictationAudioCapture capture{microphone.hooks()};
    std::vector<QCoro::Task<>> running;
};

// The cancel arrives while session 5 still waits for permission. The grant that follows must not
// revive it: the start ends with a cancellation and the device is never opened.
TEST_F(CaptureTest, ACancelDuringThePermissionPromptKillsThatSessionForGood) {
    microphone.prompt();
    auto five = started(capture.start(session(5)), running);
    EXPECT_EQ(capture.phase(), (DictationAudioCapture::Phase{Kind::starting, session(5)}));
    EXPECT_TRUE(capture.cancel(session(5)));
    microphone.answer(true);
    ASSERT_TRUE(waitUntil([&] { return five->done; }));
    EXPECT_TRUE(failureOf<CancellationError>(five));
    EXPECT_EQ(capture.phase().kind, Kind::idle);
    EXPECT_EQ(microphone.state->starts, 0);

    // The cancel of 5 bars 5 itself and also the lower number 3, which was never used. Number 6
    // lies above the mark and records.
    EXPECT_TRUE(failureOf<CancellationError>(started(capture.start(session(5)), running)));
    EXPECT_TRUE(failureOf<CancellationError>(started(capture.start(session(3)), running)));
    runTask(capture.start(session(6)));
    EXPECT_EQ(capture.phase(), (DictationAudioCapture::Phase{Kind::recording, session(6)}));
}

TEST_F(CaptureTest, ACancelOfAnotherSessionLeavesTheRecordingAlone) {
    EXPECT_TRUE(capture.cancel(session(2))); // idle
    runTask(capture.start(session(5)));
    // Cancelling 4 returns false because 5 is the one recording, and the device is not stopped.
    // The call still raises the invalidated mark to 4, which is why a start of session 4 is
    // refused further down even though nothing records by then.
    EXPECT_FALSE(capture.cancel(session(4)));
    EXPECT_EQ(capture.phase().kind, Kind::recording);
    EXPECT_EQ(microphone.state->stops, 0);
    EXPECT_EQ(capture.invalidatedThrough(), session(4));

    EXPECT_EQ(capture.finish(session(5)), microphone.state->samples);
    EXPECT_TRUE(failureOf<CancellationError>(started(capture.start(session(4)), running)));
    // The first finish took the samples and ended the session, so the same number no longer has a
    // recording. This finish throws directly instead of returning a task, hence the plain try
    // block.
    try {
        (void)capture.finish(session(5));
        ADD_FAILURE() << "a second finish succeeded";
    } catch (const DictationError& error) {
        EXPECT_EQ(error, DictationError::notRecording());
    }
}

// One capture goes through all the stages, so each failure must bring it back to idle or the next
// start could not succeed.
TEST_F(CaptureTest, RefusalsFailuresAndLevels) {
    microphone.state->answer = false;
    const auto denied = failureOf<DictationError>(started(capture.start(session(1)), running));
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->userText(),
              QStringLiteral("Нет доступа к микрофону. Разреши его в «Настройках» → «Звук»."));
    EXPECT_EQ(capture.phase().kind, Kind::idle);

    microphone.state->answer = true;
    // An exception from the device does not reach the caller as it is: it becomes a DictationError
    // of the failed kind, with the exception's message added to the text for the user.
    microphone.state->failStart = true;
    const auto failed = failureOf<DictationError>(started(capture.start(session(2)), running));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), DictationError::Case::failed);
    EXPECT_EQ(failed->userText(), QStringLiteral("Диктовка не сработала. device lost"));
    EXPECT_EQ(capture.phase().kind, Kind::idle);

    microphone.state->failStart = false;
    runTask(capture.start(session(3)));
    // A higher number does not push out a running session. Session 4 gets alreadyRunning, and the
    // level checks below show that session 3 goes on.
    EXPECT_EQ(failureOf<DictationError>(started(capture.start(session(4)), running)),
              DictationError::alreadyRunning());
    // The level is clamped to 0 to 1, so 1.7 becomes 1 and -0.2 becomes 0. NaN needs its own case,
    // since it fails every ordered comparison, and must come out as 0. A session that is not
    // recording reads 0 whatever the device reports.
    for (const auto& [given, shown] : std::vector<std::pair<double, double>>{
             {0.4, 0.4}, {1.7, 1}, {-0.2, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}}) {
        microphone.state->level = given;
        EXPECT_EQ(capture.level(session(3)), shown) << given;
        EXPECT_EQ(capture.level(session(4)), 0);
    }
    EXPECT_TRUE(capture.cancel(session(3)));
    // The total of one stop also covers the earlier stages: neither the denied start nor the
    // failed one stopped a device that had not been opened.
    EXPECT_EQ(microphone.state->stops, 1);
    EXPECT_EQ(capture.level(session(3)), 0);
}

// A recorder over the hooked microphone, a scripted transcriber and a manual clock.
class RecorderTest : public ::testing::Test {
protected:
    WhisperDictationRecorder&
    make(WhisperDictationRecorder::Speech speech = {}, DictationAutoStopPolicy policy = {},
         WhisperDictationRecorder::SignalProfileFactory profiles = &DictationSignalProfile::of) {
        // A test may call this repeatedly. Each call replaces the recorder, while the microphone,
        // transcriber and clock stay the same, so their counts and recorded calls carry over. The
        // 100 ms given here is the poll interval that tick() advances by.
        recorder = std::make_unique<WhisperDictationRecorder>(
            transcriber.functions(), std::move(speech), policy, std::chrono::milliseconds(100),
            new DictationAudioCapture(microphone.hooks()), std::move(profiles), clock.clock());
        return *recorder;
    }
    std::shared_ptr<Collected<DictationTick>>
    startListening(quint64 number, std::optional<DictationAutoStopPolicy> policy = {}) {
        // The start is run to its end first, which yields the tick stream; a collecting task then
        // drains the stream into the returned object. That object fills only while events are
        // processed, so tests read it after tick().
        auto ticks = std::make_shared<Collected<DictationTick>>();
        running.push_back(collect(runTask(recorder->start(session(number), policy)), ticks));
        return ticks;
    }
    // One poll interval on the manual clock, with what it hands on delivered.
    void tick() {
        // The step must equal the poll interval given in make(), or the number of ticks would no
        // longer match the elapsed time. The second pass over the events picks up what was posted
        // during the first.
        clock.advance(std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // The limit keeps a stream that never ends from hanging the test. Reaching it is not reported
    // here, so callers check ended afterwards.
    void tickUntilEnded(const std::shared_ptr<Collected<DictationTick>>& ticks, int limit) {
        for (int i = 0; i < limit && !ticks->ended; ++i)
            tick();
    }
    template <typename Error>
    std::optional<Error> finishFails(quint64 number) {
        auto outcome = started(recorder->finish(session(number)), running);
        waitUntil([&] { return outcome->done; });
        return failureOf<Error>(outcome);
    }

    // The recorder is built from the clock, the microphone's hooks and the transcriber's
    // functions, so it is declared after them and destroyed before them. The running tasks go
    // first of all.
    ManualClock clock;
    HookedMicrophone microphone;
    ScriptedTranscriber transcriber;
    std::unique_ptr<WhisperDictationRecorder> recorder;
    std::vector<QCoro::Task<>> running;
};

TEST_F(RecorderTest, NobodySpeakingEndsTheStreamAtTheStartTimeOut) {
    make();
    auto ticks = startListening(1);
    tickUntilEnded(ticks, 100);
    ASSERT_TRUE(ticks->ended);
    // The level stays at 0, so the stream ends at the 6 s start timeout: 60 ticks of 0.1 s. The
    // first tick comes after one interval, not at zero.
    ASSERT_EQ(ticks->values.size(), 60u);
    EXPECT_DOUBLE_EQ(ticks->values.front().elapsed, 0.1);
    EXPECT_DOUBLE_EQ(ticks->values.back().elapsed, 6.0);
    EXPECT_EQ(recorder->stopReason(), DictationStopReason::noSpeech);
    // The automatic stop leaves the session recording for its owner to finish.
    EXPECT_EQ(recorder->phase().kind, WhisperDictationRecorder::Phase::Kind::recording);
    // The hooked samples do contain a full second of tone, yet finish refuses them. The stop
    // reason alone decides here, and the transcriber is never asked.
    const auto error = finishFails<DictationNoSpeechError>(1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->diagnosticDescription(), QStringLiteral("automatic_stop"));
    EXPECT_FALSE(recorder->isActive());
    EXPECT_TRUE(transcriber.state->heard.empty());
}

// Nine silent ticks reach 0.9 s and the tenth, at index 9, carries the voice at 1.0 s. A level of
// 0.1 afterwards counts as silence, so the stream ends 1.8 s later, at 2.8 s.
TEST_F(RecorderTest, SilenceAfterVoiceEndsTheStream) {
    make();
    auto ticks = startListening(1);
    for (int i = 0; i < 9; ++i)
        tick();
    microphone.state->level = 0.5;
    tick(); // 1.0 s: voice
    microphone.state->level = 0.1;
    tickUntilEnded(ticks, 100);
    ASSERT_TRUE(ticks->ended);
    EXPECT_DOUBLE_EQ(ticks->values.back().elapsed, 2.8);
    EXPECT_EQ(ticks->values[9].level, 0.5);
    EXPECT_EQ(recorder->stopReason(), DictationStopReason::silence);

    transcriber.state->answer = [](const std::vector<float>&) { return QStringLiteral("Привет"); };
    EXPECT_EQ(runTask(recorder->finish(session(1))), QStringLiteral("Привет"));
    EXPECT_EQ(transcriber.state->heard.size(), 1u);
    // The model was warmed up while the user spoke.
    EXPECT_EQ(transcriber.state->preparations, 1);
}

// One voiced tick is followed by 179.9 s of silence, which this policy tolerates. The hard limit
// of 180 s ends the stream after 1,800 ticks, below the 2,000 allowed to the loop. Unlike a stop
// for lack of speech, this one still lets finish transcribe the recording.
TEST_F(RecorderTest, AHeldKeyRecordsUntilTheHardLimit) {
    make();
    auto ticks = startListening(1, DictationAutoStopPolicy::heldKey());
    microphone.state->level = 0.5;
    tick();
    microphone.state->level = 0;
    tickUntilEnded(ticks, 2000);
    ASSERT_TRUE(ticks->ended);
    EXPECT_DOUBLE_EQ(ticks->values.back().elapsed, 180.0);
    EXPECT_EQ(ticks->values.size(), 1800u);
    EXPECT_EQ(recorder->stopReason(), DictationStopReason::limitReached);
    transcriber.state->answer = [](const std::vector<float>&) { return QStringLiteral("длинная диктовка"); };
    EXPECT_EQ(runTask(recorder->finish(session(1))), QStringLiteral("длинная диктовка"));
}

TEST_F(RecorderTest, SessionsCancelledDuringStartNeverRecord) {
    make();
    microphone.prompt();
    auto pending = started(recorder->start(session(5)), running);
    // A session counts as active from the moment it starts waiting for permission, and stops being
    // active as soon as it is cancelled, before the prompt is answered.
    EXPECT_TRUE(recorder->isActive());
    EXPECT_TRUE(recorder->cancel(session(5)));
    EXPECT_FALSE(recorder->isActive());
    microphone.answer(true);
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    EXPECT_TRUE(failureOf<CancellationError>(pending));
    EXPECT_FALSE(recorder->isActive());
    EXPECT_EQ(recorder->capture().phase().kind, Kind::idle);
    EXPECT_EQ(microphone.state->starts, 0);

    EXPECT_TRUE(failureOf<CancellationError>(started(recorder->start(session(5)), running)));
    auto ticks = startListening(6);
    EXPECT_EQ(failureOf<DictationError>(started(recorder->start(session(7)), running)),
              DictationError::alreadyRunning());
    // A cancel ends the stream at once and frees everything.
    EXPECT_TRUE(recorder->cancel(session(6)));
    // The clock is not advanced, so the stream ends through the cancel itself and not at the next
    // poll. That is also why it holds no ticks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ticks->ended);
    EXPECT_TRUE(ticks->values.empty());
    EXPECT_EQ(microphone.state->stops, 1);
    EXPECT_EQ(finishFails<DictationError>(6), DictationError::notRecording());
}

TEST_F(RecorderTest, TheGatesOfAFinishedDictation) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        // Without a profile the samples are really measured; without a speech result no recognizer
        // is passed, and the scripted transcriber takes its place.
        std::optional<DictationSignalProfile> profile;
        std::optional<DictationSpeechResult> speech;
        // Empty: the recognised text "готово" comes back.
        QString diagnostic;
    };
    // These values pass every gate: loudest frame, active frames, dynamic ratio, crest factor,
    // autocorrelation and spectral flatness, in that order. The variants below change them so that
    // one gate refuses.
    DictationSignalProfile voice{0.2, 20, 6, 5, 0.7, 0.2};
    DictationSignalProfile silent = voice;
    // This is below the loudness gate, and four decimals print it as 0.0000.
    silent.maximumFrameRMS = 0.00002;
    DictationSignalProfile steady{0.2, 20, 1.25, std::sqrt(2.0), 0, 1};
    DictationSignalProfile flat = voice;
    // Periodicity is the only value changed, so this case shows that a lively, loud signal is
    // still refused without it.
    flat.maximumAutocorrelation = 0.2;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case fails at one gate. For example, 3,200 samples are 0.2 s against a minimum of
    // 4,800, or 0.3 s. The confidence limit is inclusive: 0.59 is refused and 0.6 is heard.
    const std::vector<Case> cases{
        {"too short", std::vector<float>(3200, 0.1f), voice, DictationSpeechResult{"x", 1},
         "too_short samples=3200 minimum=4800"},
        {"digital silence", utterance(), silent, DictationSpeechResult{"x", 1},
         "digital_silence max_frame_rms=0.0000"},
        {"a steady signal", utterance(), steady, DictationSpeechResult{"x", 1},
         "stationary_signal dynamic_ratio=1.2500 crest=1.4142 active_frames=20 autocorrelation=0.0000 "
         "spectral_flatness=1.0000"},
        {"no periodicity", utterance(), flat, DictationSpeechResult{"x", 1},
         "stationary_signal dynamic_ratio=6.0000 crest=5.0000 active_frames=20 autocorrelation=0.2000 "
         "spectral_flatness=0.2000"},
        {"empty text", utterance(), voice, DictationSpeechResult{"", 0.9}, "recognizer_empty"},
        {"low confidence", utterance(), voice, DictationSpeechResult{"x", 0.59},
         "low_confidence confidence=0.5900 minimum=0.6000"},
        {"a NaN confidence", utterance(), voice, DictationSpeechResult{"x", nan},
         "invalid_signal non_finite_confidence"},
        {"heard", utterance(), voice, DictationSpeechResult{"готово", 0.6}, ""},
        // Without a recognizer of its own, Whisper hears only recordings with 0.4 s of voice.
        {"Whisper: 0.3 s of voice", utterance(0.3), std::nullopt, std::nullopt, "whisper_energy_preflight"},
        {"Whisper: nothing recognised", utterance(), std::nullopt, std::nullopt, "recognizer_empty"},
    };
    quint64 number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        microphone.state->samples = c.samples;
        // The recognizer counts its calls in this local and reads its result from the closure
        // given to the recorder. Finish must therefore be done before this pass of the loop ends
        // and the next make() replaces the recorder.
        int asked = 0;
        WhisperDictationRecorder::Speech speech;
        if (c.speech)
            speech = [&asked, result = *c.speech](std::vector<float>) -> QCoro::Task<DictationSpeechResult> {
                ++asked;
                co_return result;
            };
        make(speech, {}, [profile = c.profile](std::span<const float> samples) {
            return profile ? *profile : DictationSignalProfile::of(samples);
        });
        transcriber.state->heard.clear();
        // The tick stream is dropped and the clock stands still, so no automatic stop can occur
        // and only the gates decide the outcome.
        runTask(recorder->start(session(++number)));
        auto outcome = started(recorder->finish(session(number)), running);
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
        EXPECT_FALSE(recorder->isActive());
        if (c.diagnostic.isEmpty()) {
            ASSERT_FALSE(outcome->error);
            EXPECT_EQ(*outcome->value, QStringLiteral("готово"));
            continue;
        }
        QString diagnostic;
        try {
            // Only the two expected error types are caught. Any other exception leaves the test
            // body and fails the test.
            std::rethrow_exception(outcome->error);
        } catch (const DictationNoSpeechError& error) {
            diagnostic = error.diagnosticDescription();
        } catch (const DictationSignalError& error) {
            diagnostic = error.diagnosticDescription();
        }
        EXPECT_EQ(diagnostic, c.diagnostic);
        // These refusals must come before transcription, so the transcriber has heard nothing.
        if (c.diagnostic == "whisper_energy_preflight" || c.diagnostic.startsWith("too_short")) {
            EXPECT_TRUE(transcriber.state->heard.empty());
        }
        // The signal gates run before the external recognizer: it would have returned text with
        // full confidence, but must not be called.
        if (c.diagnostic.startsWith("stationary") || c.diagnostic.startsWith("digital")) {
            EXPECT_EQ(asked, 0);
        }
    }
}

} // namespace
} // namespace sorvel::test
