/*
 * Runs the batch session loop in-process against a scripted runtime and checks the exact lines it
 * writes. Tests add command lines, let the event loop turn until enough output has arrived, and
 * compare it with expected JSON built by hand. A session has to be prepared before it can
 * transcribe. Some refusals leave it running, while invalid lines, shutdown, a failed or cancelled
 * preparation and serious transcription failures end it.
 */
#include "support/RunTask.h"
#include "ScriptedRuntime.h"
#include "SorvelWhisper/BatchTranscriptionSessionLoop.h"
#include "SorvelWhisper/SpeechThreadBudget.h"
#include "SorvelWhisper/WhisperError.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>
#include <limits>

namespace sorvel::test {
namespace {

using namespace whisper;
using State = WhisperRuntimeState;

// By default the first identifier is used for preparing and the second for transcribing, which
// shows which request an answer belongs to.
const QByteArray first = "9C5E2A4F-1B7D-4E83-A6F0-3D2C8B9E7A15";
const QByteArray second = "5D0B7E21-C3A4-4F96-8E1D-62A9F0C4B37E";

// The JSON is put together by hand, without escaping or checks, so that a test can also send wrong
// versions, braced identifiers or several operations. A path must therefore already be in JSON's
// escaped form.
QByteArray command(const QByteArray& id, const QByteArray& operation, int version = 3) {
    return "{\"version\":" + QByteArray::number(version) + ",\"requestID\":\"" + id +
           "\",\"operation\":" + operation + "}";
}
QByteArray prepare(const QByteArray& id = first) {
    return command(id, "{\"prepare\":{}}");
}
QByteArray transcribe(const QByteArray& id = second, const QByteArray& path = "\\/tmp\\/a.wav") {
    return command(id, "{\"transcribe\":{\"audioPath\":\"" + path + "\"}}");
}
QByteArray cancel(const QByteArray& id) {
    return command(id, "{\"cancel\":{}}");
}
QByteArray shutdown() {
    return command("11111111-2222-4333-8444-555555555555", "{\"shutdown\":{}}");
}
// Expected lines have no line feed, since the fixture removes it from what it records.
QByteArray phase(const QByteArray& id, const QByteArray& body) {
    return "{\"phase\":{\"requestID\":\"" + id + "\",\"phase\":" + body + "}}";
}
QByteArray terminal(const QByteArray& id, const QByteArray& body) {
    return "{\"terminal\":{\"requestID\":\"" + id + "\",\"terminal\":" + body + "}}";
}
QByteArray failure(const QByteArray& id, const char* code) {
    return terminal(id, QByteArray("{\"failure\":{\"_0\":\"") + code + "\"}}");
}
const QByteArray sessionFailure = "{\"sessionFailure\":{\"_0\":\"invalidCommand\"}}";

// One loop over a scripted runtime; lines are fed while it runs and every written line is kept.
class SessionLoopTest : public ::testing::Test {
protected:
    SessionLoopTest() {
        runtime.preparation.states = {State{State::ModelMissing{"m", "/x"}},
                                      State{State::Downloading{"m", 0.5}},
                                      State{State::Downloading{"m", std::nullopt}},
                                      State{State::Downloaded{"m"}},
                                      State{State::Loading{"m", 0.2}},
                                      State{State::Ready{"m"}}};
        // The coroutine runs at once up to its first wait for a line, so the loop is already
        // serving when a test begins. A test can still change the script before it adds a command.
        running = body();
    }

    void TearDown() override {
        // Ends the input even if a test stopped early, so the loop finishes before the members it
        // refers to are destroyed. Ending it twice does no harm.
        lines.end();
        EXPECT_TRUE(waitForEnd());
    }

    QCoro::Task<> body() {
        auto serving = loop.run(lines);
        // The status starts at -1, so a 0 shows that the loop really returned it.
        status = co_await serving;
        ended = true;
    }

    // Waits until n lines were written (or the session ended) and returns them.
    QList<QByteArray> written(qsizetype n) {
        waitUntil([&] { return output.size() >= n || ended; }, std::chrono::seconds(5));
        // The extra 20 ms let unexpected further lines arrive, so comparing the whole list also
        // catches surplus output. The count runs from the last time output was cleared, and fewer
        // than n lines come back after a timeout.
        spin(std::chrono::milliseconds(20));
        return output;
    }
    bool waitForEnd() {
        return waitUntil([&] { return ended; }, std::chrono::seconds(5));
    }

    QList<QByteArray> fullPreparation(const QByteArray& id = first) {
        // Eight lines come from the six scripted states. "launched" opens the list; the missing
        // model and the download without a known progress both give an empty provisioning; the
        // downloaded and the loading model both give runtimePreparing, whose load progress of 0.2
        // is not passed on. runtimeReady and the terminal close it.
        return {phase(id, "{\"launched\":{}}"),
                phase(id, "{\"provisioning\":{}}"),
                phase(id, "{\"provisioning\":{\"progress\":0.5}}"),
                phase(id, "{\"provisioning\":{}}"),
                phase(id, "{\"runtimePreparing\":{}}"),
                phase(id, "{\"runtimePreparing\":{}}"),
                phase(id, "{\"runtimeReady\":{}}"),
                terminal(id, "{\"prepared\":{}}")};
    }
    void prepared() {
        lines.add(prepare());
        // A failed ASSERT leaves only this helper, not the test that called it. After success the
        // output is cleared, so tests count their own lines from zero.
        ASSERT_EQ(written(8), fullPreparation());
        output.clear();
    }

    ScriptedRuntime runtime;
    QList<QByteArray> output;
    std::shared_ptr<BatchSessionOutput> sink =
        std::make_shared<BatchSessionOutput>([this](const QByteArray& line) {
            // Each call must deliver one complete line, ending in a line feed.
            EXPECT_TRUE(line.endsWith('\n'));
            output.append(line.chopped(1));
        });
    // The loop is given the runtime and the sink, so both must be declared before it.
    BatchTranscriptionSessionLoop loop{runtime, sink};
    ScriptedLines lines;
    qint32 status = -1;
    bool ended = false;
    // Declared last so that it is destroyed first, while the loop and the lines it uses still
    // exist.
    QCoro::Task<> running;
};

TEST_F(SessionLoopTest, FullPreparationThenRepeatedPrepareThenEndOfInput) {
    prepared();
    lines.add(prepare(second));
    // A session that is already prepared answers with the terminal alone and does not start the
    // runtime's preparation again.
    EXPECT_EQ(written(1), QList<QByteArray>{terminal(second, "{\"prepared\":{}}")});
    EXPECT_EQ(runtime.preparationsStarted, 1);
    lines.end();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output.size(), 1);
}

TEST_F(SessionLoopTest, TranscriptionWritesClampedProgressFinalizingAndTheResult) {
    prepared();
    runtime.transcription.progress = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(), -0.5, 1.7, 0.25};
    TranscriptionResult result;
    result.text = "Привет";
    // The segment has an infinite value but no NaN, so whole results can be compared with ==
    // below.
    result.segments = {
        {0, 0, 1.5, "Привет", {}, -std::numeric_limits<double>::infinity(), std::nullopt, 1.0}};
    runtime.transcription.result = result;
    // The spaces before the command and the carriage return after it are dropped; the space inside
    // the path must survive.
    lines.add("  " + transcribe(second, "\\/tmp\\/a b.wav") + "\r");
    const QList<QByteArray> expected = {
        phase(second, "{\"decoding\":{\"progress\":0.0}}"),
        phase(second, "{\"decoding\":{\"progress\":0.0}}"),
        phase(second, "{\"decoding\":{\"progress\":0.0}}"),
        phase(second, "{\"decoding\":{\"progress\":1.0}}"),
        phase(second, "{\"decoding\":{\"progress\":0.25}}"),
        phase(second, "{\"finalizing\":{}}"),
    };
    // Seven lines: five of progress, one finalizing and the terminal with the result.
    const auto lines7 = written(7);
    ASSERT_EQ(lines7.size(), 7);
    EXPECT_EQ(lines7.mid(0, 6), expected);
    const auto event = BatchSessionEvent::decode(lines7[6]);
    const auto& end = std::get<BatchSessionEvent::Terminal>(event.value);
    EXPECT_EQ(end.requestID, QUuid::fromString(QLatin1String(second)));
    EXPECT_EQ(std::get<BatchTranscriptionTerminal::Transcription>(end.terminal.value).result, result);
    EXPECT_TRUE(lines7[6].contains("\"averageLogProbability\":\"-inf\""));
    EXPECT_EQ(runtime.transcribedPaths, QStringList{"/tmp/a b.wav"});
    // A command without a language hands the runtime an empty value.
    EXPECT_EQ(runtime.transcribedLanguages, QList<std::optional<QString>>{std::nullopt}) << "detected";

    // The command's language reaches the runtime.
    lines.add(command(first, "{\"transcribe\":{\"audioPath\":\"\\/b\",\"language\":\"en\"}}"));
    // The script stays the same, so each further transcription adds seven lines: 14, 21 and 28 in
    // total.
    ASSERT_EQ(written(14).size(), 14);
    EXPECT_EQ(runtime.transcribedLanguages.last(), QStringLiteral("en"));
    EXPECT_FALSE(SpeechThreadBudget::recording());

    // The application's recording reaches the worker's thread budget, and its end too.
    lines.add(command(second, "{\"transcribe\":{\"audioPath\":\"\\/c\",\"recording\":true}}"));
    ASSERT_EQ(written(21).size(), 21);
    // The flag is still set after the recording's transcription has ended. The next command, which
    // does not carry it, clears it.
    EXPECT_TRUE(SpeechThreadBudget::recording());
    lines.add(command(first, "{\"transcribe\":{\"audioPath\":\"\\/d\"}}"));
    ASSERT_EQ(written(28).size(), 28);
    EXPECT_FALSE(SpeechThreadBudget::recording());
    EXPECT_FALSE(ended);
}

TEST_F(SessionLoopTest, RefusalsKeepTheSession) {
    // Blank lines are passed over without an answer, so the one line expected below belongs to the
    // transcription.
    lines.add("");
    lines.add(" \t ");
    // Transcribing before preparing fails that request alone; the same session can still be
    // prepared afterwards.
    lines.add(transcribe(second));
    EXPECT_EQ(written(1), QList<QByteArray>{failure(second, "runtimeUnavailable")});
    // A cancel with nothing running gets no answer: prepared() below would otherwise find more
    // than its eight lines.
    lines.add(cancel(first));
    output.clear();
    prepared();
    runtime.transcription.hang = true;
    // A path of spaces is not empty, so it reaches the runtime unchanged; an empty path would end
    // the session.
    lines.add(transcribe(second, "   "));
    spin(std::chrono::milliseconds(30));
    // While the second request runs, another prepare or transcribe is refused under its own
    // identifier. The cancel names a request that is not running and gets no answer, which leaves
    // two lines.
    lines.add(prepare(first));
    lines.add(transcribe(first));
    lines.add(cancel(first));
    EXPECT_EQ(written(2),
              (QList<QByteArray>{failure(first, "invalidCommand"), failure(first, "invalidCommand")}));
    lines.add(cancel(second));
    EXPECT_EQ(written(3).last(), failure(second, "cancelled"));
    lines.add(prepare(first));
    // A cancelled transcription leaves the runtime prepared, so the terminal comes without any
    // phases.
    EXPECT_EQ(written(4).last(), terminal(first, "{\"prepared\":{}}"));
    EXPECT_FALSE(ended);
    // The refused and the too early transcriptions never reached the runtime.
    EXPECT_EQ(runtime.transcribedPaths, QStringList{"   "});
}

TEST_F(SessionLoopTest, InvalidLinesEndTheSessionAndLaterLinesAreNotRead) {
    // This includes lines that decode but that the loop turns down, such as version 2 and an empty
    // path. The last case has no text at all, only the mark that the line was too long.
    const std::vector<std::pair<const char*, BatchSessionLine>> cases = {
        {"not JSON", {"hello", false}},
        {"version 2", {command(first, "{\"prepare\":{}}", 2), false}},
        {"missing version", {"{\"requestID\":\"" + first + "\",\"operation\":{\"prepare\":{}}}", false}},
        {"empty path", {transcribe(second, ""), false}},
        {"a language that is no code",
         {command(second, "{\"transcribe\":{\"audioPath\":\"\\/a\",\"language\":\"ru;\"}}"), false}},
        {"a language that is no text",
         {command(second, "{\"transcribe\":{\"audioPath\":\"\\/a\",\"language\":7}}"), false}},
        {"two operations", {command(first, "{\"prepare\":{},\"cancel\":{}}"), false}},
        {"braced identifier", {command("{" + first + "}", "{\"prepare\":{}}"), false}},
        {"too long", {{}, true}},
    };
    for (const auto& [name, line] : cases) {
        SCOPED_TRACE(name);
        ScriptedRuntime scripted;
        QList<QByteArray> events;
        BatchTranscriptionSessionLoop session(
            scripted,
            std::make_shared<BatchSessionOutput>([&](const QByteArray& bytes) { events.append(bytes); }));
        ScriptedLines input;
        input.add(line.text, line.tooLong);
        // A valid command waits behind the bad line; the count of one line taken shows that it is
        // never read.
        input.add(prepare());
        auto serving = session.run(input);
        // The loop returns 0 even when an invalid line ended the session.
        EXPECT_EQ(runTask(std::move(serving), std::chrono::seconds(5)), 0);
        EXPECT_EQ(events, QList<QByteArray>{sessionFailure + "\n"});
        EXPECT_EQ(input.taken, 1);
    }
}

TEST_F(SessionLoopTest, EndingWhileTranscribingAnswersTheRequestFirst) {
    prepared();
    runtime.transcription.hang = true;
    runtime.transcription.progress = {0.5};
    lines.add(transcribe(second));
    // Waits for the progress line, so the transcription is surely running when the bad line
    // arrives.
    written(1);
    lines.add("{");
    ASSERT_TRUE(waitForEnd());
    // The session failure is written at once and the running request is still answered, as
    // cancelled, before the loop ends.
    EXPECT_EQ(output, (QList<QByteArray>{phase(second, "{\"decoding\":{\"progress\":0.5}}"), sessionFailure,
                                         failure(second, "cancelled")}));
}

TEST_F(SessionLoopTest, ShutdownAndEndOfInputCancelTheRunningTranscription) {
    prepared();
    runtime.transcription.hang = true;
    // The runtime returns a result in spite of the stop, yet the request must be answered as
    // cancelled, with neither a finalizing phase nor the result.
    runtime.transcription.ignoreCancel = true;
    lines.add(transcribe(second));
    spin(std::chrono::milliseconds(30));
    lines.add(shutdown());
    // Added after the shutdown, this command must leave no trace in the output.
    lines.add(prepare());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(output, QList<QByteArray>{failure(second, "cancelled")});
    EXPECT_EQ(status, 0);
}

TEST_F(SessionLoopTest, CancelledFullPreparationEndsTheSession) {
    runtime.preparation.states = {State{State::Downloading{"m", 0.1}}};
    // The preparation stays open after its one state, so there is something to cancel.
    runtime.preparation.hang = true;
    lines.add(prepare());
    written(2);
    lines.add(cancel(first));
    // The input has not been ended here: cancelling the first preparation ends the session by
    // itself, whereas a cancelled transcription does not.
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(output, (QList<QByteArray>{phase(first, "{\"launched\":{}}"),
                                         phase(first, "{\"provisioning\":{\"progress\":0.1}}"),
                                         failure(first, "cancelled")}));
}

TEST(SessionLoopOutcomes, FailuresMapToCodesAndDecideTheSession) {
    // "survives" tells whether the session goes on after the failure, and "notReady" is used only
    // in the preparation cases.
    struct Case {
        const char* name;
        bool duringPreparation;
        std::exception_ptr error;
        bool notReady;
        const char* code;
        bool survives;
    };
    // Taking the value as auto keeps its exact type, so the loop catches what the runtime would
    // have thrown.
    const auto error = [](auto value) { return std::make_exception_ptr(value); };
    const std::vector<Case> cases = {
        {"model download", true, error(WhisperError::modelDownloadFailed("m", "x")), false,
         "modelUnavailable", false},
        {"busy", true, error(WhisperError::runtimeBusy(WhisperRuntimeActivity::liveCaptions)), false,
         "runtimeUnavailable", false},
        {"not ready after preparing", true, nullptr, true, "runtimeUnavailable", false},
        {"unsupported audio", false, error(WhisperError::unsupportedAudio("/a")), false, "unsupportedAudio",
         true},
        {"cancelled", false, error(WhisperError::cancelled()), false, "cancelled", true},
        {"chunk lost", false, error(WhisperError::chunkLost()), false, "chunkLost", false},
        {"load failed", false, error(WhisperError::modelLoadFailed("m", "x")), false, "modelUnavailable",
         false},
        {"foreign error", false, error(std::runtime_error("boom")), false, "transcriptionFailed", false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        ScriptedRuntime scripted;
        QList<QByteArray> events;
        BatchTranscriptionSessionLoop session(
            scripted, std::make_shared<BatchSessionOutput>(
                          [&](const QByteArray& bytes) { events.append(bytes.chopped(1)); }));
        ScriptedLines input;
        bool ended = false;
        // The coroutine reaches its captured variables through this lambda object, so the lambda
        // is kept in a variable that outlives it.
        auto serve = [&]() -> QCoro::Task<> {
            auto serving = session.run(input);
            co_await serving;
            ended = true;
        };
        auto running = serve();
        if (item.duringPreparation) {
            scripted.preparation.error = item.error;
            scripted.ready = !item.notReady;
            input.add(prepare());
        } else {
            input.add(prepare());
            waitUntil([&] { return events.size() >= 3; });
            // Set before the command is added, because transcribe() copies the script when it is
            // called.
            scripted.transcription.error = item.error;
            input.add(transcribe());
        }
        const QByteArray id = item.duringPreparation ? first : second;
        // Looks for the identifier as well, so the terminal that ends the preparation is not taken
        // for the transcription's.
        waitUntil([&] {
            return !events.isEmpty() && events.last().startsWith("{\"terminal\":{\"requestID\":\"" + id);
        });
        // Gives the loop time to return after its last line, before the test looks at whether it
        // ended.
        spin(std::chrono::milliseconds(20));
        EXPECT_EQ(events.last(), failure(id, item.code));
        EXPECT_EQ(ended, !item.survives);
        // A surviving session needs this to finish; for one that has already ended it changes
        // nothing.
        input.end();
        EXPECT_TRUE(waitUntil([&] { return ended; }));
    }
}

} // namespace
} // namespace sorvel::test
