// The supervisor's sessions, admission, worker events and completions, with stand-in workers.

#include "SorvelWhisper/BatchTranscriptionFailureCode.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperError.h"
#include "SupervisorFixture.h"

#include <csignal>

namespace sorvel::test {
namespace {

using proto::BatchTranscriptionPreparationPhase;
using proto::BatchTranscriptionRuntimeFailure;
using proto::ModelPreparationReport;
using proto::TranscriptionSessionEnd;
using proto::TranscriptionWorkerExit;
using whisper::BatchTranscriptionFailureCode;
using whisper::TranscriptionSupervisionError;
using whisper::WhisperError;
using whisper::WhisperRuntimeActivity;

// The refusal expected when a preparation meets another preparation or a pinned worker. prepare()
// hands it back as a value, so it can be compared directly; a transcription refused for the same
// reason throws, which is what isBusy reads.
const BatchTranscriptionRuntimeFailure busy =
    BatchTranscriptionRuntimeFailure::runtimeBusy(WhisperRuntimeActivity::batchTranscription);

// Checks the captured error rather than a value. errorOf gives nothing both when the transcription
// succeeded and when it failed with another type, so either reads as not busy. The activity is
// compared too, because runtimeBusy is also used for live captions.
bool isBusy(const Outcome<whisper::TranscriptionResult>& pending) {
    const auto error = errorOf<WhisperError>(pending);
    return error && error->kind() == WhisperError::Case::runtimeBusy &&
           error->activity() == WhisperRuntimeActivity::batchTranscription;
}

class SupervisorEventTest : public SupervisorTest {};

TEST_F(SupervisorEventTest, APreparationFollowsItsPhasesAndAVerificationFollowsIt) {
    // One string scripts the events for one request, in order. The verification further down has
    // no string of its own and is still expected to succeed, so requests past the end of the
    // script pass.
    make(QStringList{
        QStringLiteral("launched,provisioning,provisioning=0.4,preparing,preparing,ready,prepared")});
    ASSERT_EQ(prepared(false), std::nullopt) << trace.text();
    // Seven scripted events give five phases: ready and prepared are not passed on as phases. A
    // provisioning event without a fraction arrives as nullopt, and the repeated preparing is
    // delivered twice, not collapsed into one.
    EXPECT_EQ(recorded->phases, (std::vector{BatchTranscriptionPreparationPhase::launched(),
                                             BatchTranscriptionPreparationPhase::provisioning(std::nullopt),
                                             BatchTranscriptionPreparationPhase::provisioning(0.4),
                                             BatchTranscriptionPreparationPhase::runtimePreparing(),
                                             BatchTranscriptionPreparationPhase::runtimePreparing()}));
    // A download makes it cold; it ended loading.
    ASSERT_EQ(recorded->reports.size(), 1u);
    const ModelPreparationReport& report = recorded->reports[0];
    EXPECT_EQ(report.outcome, ModelPreparationReport::Outcome::readyOutcome());
    EXPECT_EQ(report.stage, ModelPreparationReport::Stage::load);
    // The clock is manual and this test never advances it, so a measured duration comes out as
    // exactly zero.
    EXPECT_EQ(report.loadSeconds, 0);
    EXPECT_TRUE(report.cold);
    EXPECT_TRUE(report.downloaded);
    // 1800 is the limit of a cold preparation, although prepared(false) did not ask for one. A
    // preparation that stays warm gets 600, as ALaunchThatCannotStartReportsWhy checks.
    EXPECT_EQ(report.limitSeconds, 1800);
    EXPECT_TRUE(supervisor->hasPreparedSession());
    EXPECT_EQ(recorded->acquired, 1);
    const QStringList starts = trace.starting(QStringLiteral("worker.session.start"));
    ASSERT_EQ(starts.size(), 1);
    // Cutting the first three space-separated fields leaves only the kind and the audio length, so
    // the comparison does not depend on what the earlier fields hold.
    EXPECT_EQ(trace.starting(QStringLiteral("worker.request.start")).at(0).section(QLatin1Char(' '), 3),
              QStringLiteral("kind=prepare audio=0"));
    EXPECT_EQ(trace.starting(QStringLiteral("worker.session.ready")).size(), 1);

    // Once prepared, a preparation only verifies the running worker, and reports nothing.
    ASSERT_EQ(prepared(false), std::nullopt);
    // The journal keeps lines from both calls. A count that is still one shows that the second
    // call reused the running worker, and the second request line below is the verification.
    EXPECT_EQ(trace.starting(QStringLiteral("worker.session.start")).size(), 1);
    EXPECT_EQ(trace.starting(QStringLiteral("worker.request.start")).at(1).section(QLatin1Char(' '), 3),
              QStringLiteral("kind=verify audio=0"));
    EXPECT_EQ(trace.starting(QStringLiteral("worker.session.verified")).size(), 1);
    EXPECT_EQ(recorded->reports.size(), 1u);
    // The runtime was taken once for the session; verifying must not take it again, or one release
    // at the session's end would no longer balance it.
    EXPECT_EQ(recorded->acquired, 1);
}

TEST_F(SupervisorEventTest, ProgressReachesTheCallerOnGrowthAndTheJournalOnEachNewTenth) {
    // The second string holds what the transcription sends. It covers values below and above the
    // range, a repeated value, and one event after the result.
    make(QStringList{QStringLiteral("launched,ready,prepared"),
                     QStringLiteral("decoding=-0.5,decoding=0.12,decoding=0.37,decoding=0.39,decoding=0.39,"
                                    "decoding=1.7,finalizing,result,decoding=0.9")});
    ASSERT_EQ(prepared(), std::nullopt);
    // Setting this after make() works because the duration callback holds the same Recorded and
    // reads the field when it is called. The journal cuts the fraction off, so 61.9 is written as
    // audio=61 below.
    recorded->audioDuration = 61.9;
    const auto transcribing = transcribe();
    ASSERT_TRUE(waitUntil([&] { return transcribing->done; }));
    ASSERT_TRUE(transcribing->value) << trace.text();
    EXPECT_EQ(transcribing->value->text, QStringLiteral("Добрый день"));
    // Values are clamped to 0..1 and passed on only when they grow: -0.5 becomes 0, the second
    // 0.39 is dropped, and 1.7 becomes 1. The 0.9 sent after the result must not show up here.
    EXPECT_EQ(recorded->progress, (std::vector<double>{0, 0.12, 0.37, 0.39, 1}));
    QStringList percents;
    for (const QString& line : trace.starting(QStringLiteral("worker.request.progress")))
        percents << line.section(QStringLiteral("percent="), 1);
    // The journal writes a line only when the value enters a new tenth. 0.12 is in tenth 1 and
    // 0.37 in tenth 3, so both are written; 0.39 is still in tenth 3 and is left out, although the
    // caller received it.
    EXPECT_EQ(percents, (QStringList{"0", "12", "37", "100"}));
    EXPECT_TRUE(trace.starting(QStringLiteral("worker.request.start"))
                    .last()
                    .endsWith(QStringLiteral("kind=transcribe audio=61")));
    EXPECT_TRUE(trace.starting(QStringLiteral("worker.request.terminal"))
                    .last()
                    .contains(QStringLiteral("outcome=success elapsed=0")));
    // Progress of the request just completed is late, not a violation.
    ASSERT_TRUE(trace.waitFor(QStringLiteral("worker.request.late_progress")));
    // The check comes after the late line has been journalled, so it proves that the trailing
    // event left the session running, not merely that it had yet to arrive.
    EXPECT_TRUE(supervisor->hasPreparedSession());
    EXPECT_TRUE(recorded->ends.empty());
}

// Runs each listed code twice, once against a preparation and once against a transcription,
// because the same code ends the session in the first case and may leave it alive in the second.
TEST_F(SupervisorEventTest, FailureCodesEndRequestsAndSometimesTheSession) {
    const std::vector<BatchTranscriptionFailureCode> codes = {
        BatchTranscriptionFailureCode::invalidCommand,     BatchTranscriptionFailureCode::unsupportedAudio,
        BatchTranscriptionFailureCode::runtimeUnavailable, BatchTranscriptionFailureCode::modelUnavailable,
        BatchTranscriptionFailureCode::cancelled,          BatchTranscriptionFailureCode::transcriptionFailed,
        BatchTranscriptionFailureCode::chunkLost,
    };
    // Parallel to codes by index, so a code added above needs its name at the same position. These
    // are the names expected in a preparation report; the script and the journal use the raw value
    // instead.
    const QStringList kinds = {"invalid_command",   "unsupported_audio", "runtime_unavailable",
                               "model_unavailable", "cancelled",         "transcription_failed",
                               "chunk_lost"};
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const BatchTranscriptionFailureCode code = codes[i];
        const QString raw = whisper::BatchTranscriptionFailureCodes::rawValue(code);
        SCOPED_TRACE(raw.toStdString());
        // A cancellation has its own result on both paths and is never reported as
        // workerFailed(cancelled).
        const bool cancelled = code == BatchTranscriptionFailureCode::cancelled;

        // A preparation's failure always makes the session leave.
        recorded = std::make_shared<Recorded>();
        // The fresh Recorded has to be in place before this call, since the supervisor's callbacks
        // keep the one that is current when make() runs.
        make(QStringList{QStringLiteral("launched,fail=") + raw});
        const std::optional<BatchTranscriptionRuntimeFailure> failure = prepared();
        EXPECT_EQ(failure, cancelled ? BatchTranscriptionRuntimeFailure::cancelled()
                                     : BatchTranscriptionRuntimeFailure::workerFailed(code));
        EXPECT_FALSE(supervisor->hasPreparedSession());
        ASSERT_EQ(recorded->reports.size(), 1u);
        EXPECT_EQ(recorded->reports[0].outcome, ModelPreparationReport::Outcome::failed(kinds[int(i)]));
        // The worker fails right after launched, before any sign of preparing, so the stage is
        // still launch.
        EXPECT_EQ(recorded->reports[0].stage, ModelPreparationReport::Stage::launch);

        // A transcription's, unless the file or the caller was at fault.
        make(QStringList{QStringLiteral("launched,ready,prepared"),
                         QStringLiteral("decoding=0.5,fail=") + raw});
        ASSERT_EQ(prepared(), std::nullopt);
        const auto transcribing = transcribe();
        ASSERT_TRUE(waitUntil([&] { return transcribing->done; }));
        EXPECT_EQ(errorOf<TranscriptionSupervisionError>(*transcribing),
                  cancelled ? TranscriptionSupervisionError::cancelled()
                            : TranscriptionSupervisionError::workerFailed(code));
        // Only cancelled and unsupportedAudio leave a worker that can take the next file. The
        // other five codes, chunkLost among them, cost the session, and a new preparation is
        // needed.
        EXPECT_EQ(supervisor->hasPreparedSession(),
                  cancelled || code == BatchTranscriptionFailureCode::unsupportedAudio);
        // The journal is not cleared between rounds, so last() is what picks the line of this
        // transcription. The failure in it is spelled with the raw value.
        EXPECT_TRUE(trace.starting(QStringLiteral("worker.request.terminal"))
                        .last()
                        .contains(QStringLiteral("outcome=failure_") + raw + QStringLiteral(" elapsed=0")));
    }
}

TEST_F(SupervisorEventTest, WhatDoesNotFitTheRequestEndsTheSessionAsAViolation) {
    // An empty transcription means that the preparation itself must break the protocol. Otherwise
    // the preparation succeeds and the second script carries the violation.
    const struct {
        const char* name;
        QString preparation;
        QString transcription;
    } cases[] = {
        {"a line that is no event", QStringLiteral("launched,malformed"), {}},
        {"a session failure", QStringLiteral("launched,session-failure"), {}},
        {"a phase of another request", QStringLiteral("launched,stray-phase"), {}},
        {"decoding while preparing", QStringLiteral("launched,decoding=0.5"), {}},
        {"a preparation's terminal for a transcription", QStringLiteral("launched,ready,prepared"),
         QStringLiteral("prepared")},
        {"a preparation phase while transcribing", QStringLiteral("launched,ready,prepared"),
         QStringLiteral("preparing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorded = std::make_shared<Recorded>();
        // The journal outlives each supervisor. Without clearing it, at(0) at the end of the loop
        // would read the session end of the first case every time.
        trace.lines->clear();
        QStringList replies{QStringLiteral("--stay"), c.preparation};
        if (!c.transcription.isEmpty()) replies << c.transcription;
        make(replies);
        if (c.transcription.isEmpty()) {
            EXPECT_EQ(prepared(), BatchTranscriptionRuntimeFailure::protocolViolation());
            // A preparation broken by a violation still produces its one report, with the outcome
            // protocol in place of a worker's failure code.
            ASSERT_EQ(recorded->reports.size(), 1u);
            EXPECT_EQ(recorded->reports[0].outcome,
                      ModelPreparationReport::Outcome::failed(QStringLiteral("protocol")));
        } else {
            ASSERT_EQ(prepared(), std::nullopt);
            const auto transcribing = transcribe();
            ASSERT_TRUE(waitUntil([&] { return transcribing->done; }));
            EXPECT_EQ(errorOf<TranscriptionSupervisionError>(*transcribing),
                      TranscriptionSupervisionError::protocolViolation());
        }
        // The caller's failure and the session's end are recorded separately, and the end may come
        // later, so it is waited for before it is read.
        ASSERT_TRUE(waitForEnd());
        // Exactly one end is expected. A worker leaving after the violation must not add a second
        // one with its exit as the reason.
        EXPECT_EQ(recorded->ends, std::vector{TranscriptionSessionEnd::protocolViolation()});
        EXPECT_TRUE(trace.starting(QStringLiteral("worker.session.end"))
                        .at(0)
                        .contains(QStringLiteral(" reason=protocol_violation ")));
    }
}

TEST_F(SupervisorEventTest, TheEndOfTheOutputEndsTheSessionWithTheWorkersExit) {
    // When transcribe is set, the exit status also selects the expected result: status 0 stands
    // for a transcript that got through, any other status for an interrupted request.
    const struct {
        const char* name;
        QStringList replies;
        bool transcribe;
        TranscriptionWorkerExit exit;
    } cases[] = {
        // Idle after its preparation, the worker leaves by itself.
        {"idle",
         {QStringLiteral("launched,ready,prepared,exit=0")},
         false,
         {TranscriptionWorkerExit::Reason::exit, 0}},
        // Its transcript's line has no line feed: still the result.
        {"last line unterminated",
         {QStringLiteral("launched,ready,prepared"), QStringLiteral("decoding=1,partial-result")},
         true,
         {TranscriptionWorkerExit::Reason::exit, 0}},
        {"mid-request",
         {QStringLiteral("launched,ready,prepared"), QStringLiteral("decoding=0.5,exit=4")},
         true,
         {TranscriptionWorkerExit::Reason::exit, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorded = std::make_shared<Recorded>();
        trace.lines->clear();
        // In the idle case nothing is asked of the worker after the preparation, so its exit alone
        // must lead to the recorded end.
        make(c.replies);
        ASSERT_EQ(prepared(), std::nullopt);
        if (c.transcribe) {
            const auto transcribing = transcribe();
            ASSERT_TRUE(waitUntil([&] { return transcribing->done; }));
            // The worker exits with 0 after an unterminated last line, and that line must still be
            // read as the result before the end of output is acted on. With exit 4 halfway through
            // decoding there is no result to save.
            if (c.exit.status == 0)
                EXPECT_TRUE(transcribing->value.has_value());
            else
                EXPECT_EQ(errorOf<TranscriptionSupervisionError>(*transcribing),
                          TranscriptionSupervisionError::interrupted());
        }
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(recorded->ends, std::vector{TranscriptionSessionEnd::exited(c.exit)});
        // The exit is written as its reason and status, so the mid-request case looks for
        // exit=exit:4.
        EXPECT_TRUE(trace.starting(QStringLiteral("worker.session.end"))
                        .at(0)
                        .contains(QStringLiteral(" reason=exited exit=exit:%1 ").arg(c.exit.status)));
        // A worker that leaves by itself must give the runtime back as well, and only once. The
        // check stands before the next preparation, which takes the runtime again.
        EXPECT_EQ(recorded->released, 1);
        // The next preparation starts a new worker.
        ASSERT_EQ(prepared(), std::nullopt);
        // The journal was cleared at the start of this case, so the two lines are the first worker
        // and its replacement.
        EXPECT_EQ(trace.starting(QStringLiteral("worker.session.start")).size(), 2);
    }
}

TEST_F(SupervisorEventTest, AdmissionRefusesWhatWouldShareTheWorker) {
    make(QStringList{});
    // Nothing transcribes before a preparation, and no worker starts for it.
    const auto early = transcribe();
    ASSERT_TRUE(waitUntil([&] { return early->done; }));
    // The refusal before a preparation is a BatchTranscriptionRuntimeFailure, while a busy worker
    // is refused with a WhisperError. Callers have to tell the two types apart.
    EXPECT_EQ(errorOf<BatchTranscriptionRuntimeFailure>(*early),
              BatchTranscriptionRuntimeFailure::notReady());
    EXPECT_THROW(supervisor->reserveRecording(), BatchTranscriptionRuntimeFailure);
    EXPECT_TRUE(trace.starting(QStringLiteral("worker.session.start")).isEmpty());

    // One preparation at a time.
    const auto first = prepare();
    // Started while the first is still under way, because neither is waited for until the next
    // line. Waiting between the two would turn this one into a plain verification.
    const auto second = prepare();
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(*first->value, std::nullopt);
    EXPECT_EQ(*second->value, busy);
    // The refused preparation must stop before it takes the runtime.
    EXPECT_EQ(recorded->acquired, 1);

    // A pin keeps the worker for its recording alone.
    const proto::TranscriptionRecordingPin pin = supervisor->reserveRecording();
    EXPECT_THROW(supervisor->reserveRecording(), BatchTranscriptionRuntimeFailure);
    // While the pin is held even a verification is refused, although the worker is idle and ready.
    EXPECT_EQ(prepared(), busy);
    const auto other = transcribe();
    ASSERT_TRUE(waitUntil([&] { return other->done; }));
    EXPECT_TRUE(isBusy(*other));
    // Releasing with an identifier that is not the held one changes nothing, so a late release
    // from an earlier recording cannot free the current pin.
    supervisor->releaseRecording({QUuid::createUuid()});
    EXPECT_EQ(supervisor->heldPin(), pin);
    const auto own = transcribe(pin);
    // The pin admits one transcription at a time. The same pin presented again while the first
    // runs is refused as busy, and that refusal does not disturb the first.
    const auto meanwhile = transcribe(pin);
    ASSERT_TRUE(waitUntil([&] { return own->done && meanwhile->done; }));
    EXPECT_TRUE(own->value.has_value());
    EXPECT_TRUE(isBusy(*meanwhile));
    // Its transcription gave the pin back.
    EXPECT_FALSE(supervisor->heldPin().has_value());
    // With the pin given back, a transcription without one is admitted again on the same session.
    const auto after = transcribe();
    ASSERT_TRUE(waitUntil([&] { return after->done; }));
    EXPECT_TRUE(after->value.has_value());
}

TEST_F(SupervisorEventTest, APinOutlivesItsSession) {
    make(QStringList{});
    ASSERT_EQ(prepared(), std::nullopt);
    const proto::TranscriptionRecordingPin pin = supervisor->reserveRecording();
    // The process id is read back from the journal. toInt needs the number alone, so pid has to
    // stay the last field of this line; a failed conversion would give 0, which kill() takes as
    // the caller's own process group.
    const QString start = trace.starting(QStringLiteral("worker.session.start")).at(0);
    ::kill(pid_t(start.section(QStringLiteral("pid="), 1).toInt()), SIGKILL);
    ASSERT_TRUE(waitForEnd());
    // 9 is SIGKILL. A death by signal is recorded with a reason of its own, apart from an ordinary
    // exit.
    EXPECT_EQ(recorded->ends,
              std::vector{TranscriptionSessionEnd::exited({TranscriptionWorkerExit::Reason::signal, 9})});
    EXPECT_EQ(supervisor->heldPin(), pin);
    // Here a preparation is allowed under a held pin because the pinned worker is gone. While that
    // worker lives, the same call is refused as busy, as the admission test shows.
    ASSERT_EQ(prepared(), std::nullopt);
    EXPECT_THROW(supervisor->reserveRecording(), BatchTranscriptionRuntimeFailure);
    // The pin was made for the first session and still admits its recording to the second one.
    const auto own = transcribe(pin);
    ASSERT_TRUE(waitUntil([&] { return own->done; }));
    EXPECT_TRUE(own->value.has_value());
}

TEST_F(SupervisorEventTest, ALaunchThatCannotStartReportsWhy) {
    // The recognizer is held by live captions: no worker starts.
    recorded->acquireFailure =
        std::make_exception_ptr(WhisperError::runtimeBusy(WhisperRuntimeActivity::liveCaptions));
    make(QStringList{});
    // The acquire callback throws a WhisperError, and the preparation returns it as its own
    // failure type with the activity kept, so the caller can still tell who holds the recognizer.
    EXPECT_EQ(prepared(),
              BatchTranscriptionRuntimeFailure::runtimeBusy(WhisperRuntimeActivity::liveCaptions));
    EXPECT_TRUE(recorded->reports.empty());
    // Nothing was acquired, so nothing may be released. A preparation refused at this point also
    // leaves no report, unlike a failed launch.
    EXPECT_EQ(recorded->released, 0);

    for (const bool cold : {false, true}) {
        // Replacing Recorded also drops the acquireFailure set above, so these rounds get past the
        // runtime and fail at the launch itself.
        recorded = std::make_shared<Recorded>();
        // The helper path lies in the test's home and is never created, which makes the launch
        // fail before there is a worker.
        make(proto::TranscriptionHelperClient::live(home.path() + QStringLiteral("/missing"), {}, 5,
                                                    trace.sink(), clock.clock().sleep));
        EXPECT_EQ(prepared(cold), BatchTranscriptionRuntimeFailure::workerUnavailable());
        ASSERT_EQ(recorded->reports.size(), 1u);
        const ModelPreparationReport& report = recorded->reports[0];
        EXPECT_EQ(report.outcome,
                  ModelPreparationReport::Outcome::failed(QStringLiteral("worker_unavailable")));
        EXPECT_EQ(report.stage, ModelPreparationReport::Stage::launch);
        // Both limits are visible here because no download can turn the warm round cold: 600 when
        // cold is false, 1800 when it is true.
        EXPECT_EQ(report.limitSeconds, cold ? 1800 : 600);
        EXPECT_EQ(report.cold, cold);
        // The runtime is taken before the launch is tried, so a failed launch has to give it back.
        EXPECT_EQ(recorded->released, 1);
    }
    EXPECT_TRUE(trace.starting(QStringLiteral("worker.session.start")).isEmpty());
}

} // namespace
} // namespace sorvel::test
