// Stage deadlines, stalls and cancellation, on the manual clock with a stand-in that goes silent.

#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SupervisorFixture.h"

namespace sorvel::test {
namespace {

using proto::BatchTranscriptionRuntimeFailure;
using proto::ModelPreparationReport;
using proto::TranscriptionSessionEnd;
using whisper::TranscriptionStallStage;
using whisper::TranscriptionSupervisionError;

// Adds nothing to SupervisorTest; it gives these tests a suite name of their own.
class SupervisorDeadlineTest : public SupervisorTest {};

TEST_F(SupervisorDeadlineTest, EachStageStallsAtItsDeadlineAndNotBefore) {
    const struct {
        const char* name;
        // The stand-in's replies: to the preparation, then (when given) to the request under test.
        QStringList replies;
        // Sends a second prepare on a session that is already prepared; its deadline is much
        // shorter than that of a first preparation.
        bool verify;
        bool transcribe;
        bool cold;
        // Seconds of audio, empty when the length is unknown. 600 s are 10 minutes, so first
        // progress is due after 60 + 10 = 70 s; without a length it is due after 60 s.
        std::optional<double> audio;
        // Events handled before the silence.
        int events;
        // Manual-clock seconds from the last handled event to the stall.
        double deadline;
        TranscriptionStallStage stage;
        // When the slow-preparation notice falls due; empty for the cases that must give none.
        std::optional<double> notice;
    } cases[] = {
        // clang-format off
        {"launched", {"launched"}, false, false, false, {}, 1, 600, TranscriptionStallStage::preparation, 300},
        {"provisioning", {"launched,provisioning=0.1"}, false, false, false, {}, 2, 600, TranscriptionStallStage::provisioning, {}},
        {"warm preparation", {"launched,preparing"}, false, false, false, {}, 2, 600, TranscriptionStallStage::preparation, 300},
        {"cold preparation", {"launched,preparing"}, false, false, true, {}, 2, 1800, TranscriptionStallStage::preparation, 300},
        {"verification", {"launched,ready,prepared", "sleep=0"}, true, false, false, {}, 3, 30, TranscriptionStallStage::preparation, {}},
        // 60 s plus a second per minute of audio.
        {"first progress", {"launched,ready,prepared", "sleep=0"}, false, true, false, 600, 3, 70, TranscriptionStallStage::firstProgress, {}},
        {"first progress, length unknown", {"launched,ready,prepared", "sleep=0"}, false, true, false, {}, 3, 60, TranscriptionStallStage::firstProgress, {}},
        {"decoding", {"launched,ready,prepared", "decoding=0.2"}, false, true, false, 3600, 4, 600, TranscriptionStallStage::decoding, {}},
        {"finalization", {"launched,ready,prepared", "decoding=0.5,finalizing"}, false, true, false, 60, 5, 120, TranscriptionStallStage::finalization, {}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace.lines->clear();
        // Ends, reports and leases are counted from zero in each case, so the record is replaced
        // before make() builds the next supervisor.
        recorded = std::make_shared<Recorded>();
        recorded->audioDuration = c.audio;
        QStringList arguments{QStringLiteral("--stay")};
        arguments << c.replies;
        make(arguments);
        std::shared_ptr<Outcome<std::optional<BatchTranscriptionRuntimeFailure>>> preparing;
        std::shared_ptr<Outcome<whisper::TranscriptionResult>> transcribing;
        if (c.verify || c.transcribe) {
            ASSERT_EQ(prepared(), std::nullopt) << trace.text();
            // The preparation that set up the session made a report of its own. Removing it lets
            // the check at the end speak of the tested request alone.
            recorded->reports.clear();
        }
        if (c.transcribe)
            transcribing = transcribe();
        else
            preparing = prepare(c.cold);
        // The count includes the setup: launched, ready and prepared make 3, and decoding with
        // finalizing brings the last case to 5. A sleep=0 step sends no event. The clock must not
        // move before the last one is handled, or the stage would be timed from the wrong moment.
        ASSERT_TRUE(waitForHandled(c.events)) << trace.text();
        // Just one of the two outcomes exists in a case, depending on which request was made.
        const auto done = [&] { return transcribing ? transcribing->done : preparing->done; };

        double elapsed = 0;
        if (c.notice) {
            clock.advance(*c.notice - 1);
            // Advancing the manual clock takes no real time; the short spin lets the event loop
            // run anything that came due too early.
            spin(std::chrono::milliseconds(50));
            EXPECT_TRUE(recorded->slow.empty());
            clock.advance(1);
            ASSERT_TRUE(waitUntil([&] { return !recorded->slow.empty(); }));
            EXPECT_EQ(recorded->slow, std::vector<double>{*c.notice});
            EXPECT_TRUE(trace.starting(QStringLiteral("worker.session.slow_preparation"))
                            .at(0)
                            .endsWith(QStringLiteral(" elapsed=%1").arg(qint64(*c.notice))));
            elapsed = *c.notice;
        }
        // For the launched case the notice has used 300 s, so this adds 600 - 1 - 300 = 299 and
        // stops at 599.
        clock.advance(c.deadline - 1 - elapsed);
        spin(std::chrono::milliseconds(50));
        EXPECT_FALSE(done());
        EXPECT_TRUE(trace.starting(QStringLiteral("worker.request.stall")).isEmpty());
        // Once per preparation stage.
        EXPECT_EQ(recorded->slow.size(), c.notice ? 1u : 0u);
        // Reaches the deadline exactly.
        clock.advance(1);
        ASSERT_TRUE(waitUntil(done)) << trace.text();
        ASSERT_TRUE(waitForEnd()) << trace.text();

        const QStringList stalls = trace.starting(QStringLiteral("worker.request.stall"));
        ASSERT_EQ(stalls.size(), 1);
        // A stall while downloading is written as cold=1 even though the case started warm,
        // because a download makes the preparation cold.
        EXPECT_TRUE(
            stalls[0].endsWith(QStringLiteral(" stage=%1 elapsed=%2 cold=%3")
                                   .arg(whisper::toText(c.stage))
                                   .arg(qint64(c.deadline))
                                   .arg(c.cold || c.stage == TranscriptionStallStage::provisioning ? 1 : 0)))
            << stalls[0].toStdString();
        if (transcribing) {
            EXPECT_EQ(errorOf<TranscriptionSupervisionError>(*transcribing),
                      TranscriptionSupervisionError::stalled(c.stage));
        } else {
            // The caller of a preparation learns only that it was interrupted; the stage is found
            // in the session end and the journal.
            ASSERT_TRUE(preparing->value);
            EXPECT_EQ(*preparing->value, BatchTranscriptionRuntimeFailure::interrupted());
        }
        EXPECT_EQ(recorded->ends, std::vector{TranscriptionSessionEnd::stalled(c.stage)});
        const QStringList ends = trace.starting(QStringLiteral("worker.session.end"));
        ASSERT_EQ(ends.size(), 1);
        // Signal 15 is SIGTERM: the stalled worker was terminated and did not leave by itself.
        EXPECT_TRUE(ends[0].contains(
            QStringLiteral(" reason=stalled_%1 exit=signal:15 ").arg(whisper::toText(c.stage))))
            << ends[0].toStdString();
        // A stalled preparation is reported so; a verification or transcription makes no report.
        if (c.verify || c.transcribe) {
            EXPECT_TRUE(recorded->reports.empty());
        } else {
            ASSERT_EQ(recorded->reports.size(), 1u);
            EXPECT_EQ(recorded->reports[0].outcome,
                      ModelPreparationReport::Outcome::failed(QStringLiteral("stalled")));
            EXPECT_EQ(recorded->reports[0].limitSeconds, qint64(c.deadline));
        }
        // However the session ended, each lease taken on the recognizer was given back.
        EXPECT_EQ(recorded->released, recorded->acquired);
    }
}

TEST_F(SupervisorDeadlineTest, ACancelIsSentOnceAndACancelUnansweredStallsAfterItsGrace) {
    const QString log = home.path() + QStringLiteral("/commands.log");
    make(QStringList{QStringLiteral("--stay"), QStringLiteral("--ignore-cancel"),
                     QStringLiteral("--log=") + log, QStringLiteral("launched,ready,prepared"),
                     QStringLiteral("decoding=0.3")});
    ASSERT_EQ(prepared(), std::nullopt);
    std::stop_source stop;
    const auto transcribing = transcribe(std::nullopt, stop.get_token());
    // Three events of the preparation and one decoding event; the request is then open with its
    // stage known.
    ASSERT_TRUE(waitForHandled(4));
    stop.request_stop();
    ASSERT_TRUE(trace.waitFor(QStringLiteral("worker.request.cancel")));
    // A stop source that has already been stopped ignores another request, so this must not lead
    // to a second cancel command.
    stop.request_stop();
    clock.advance(14);
    spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(transcribing->done);
    // 14 + 1 = 15 s, the whole grace.
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return transcribing->done; }));
    // The caller asked for a cancel and gets that answer, while the session end below names the
    // stall in decoding, the stage the cancel interrupted.
    EXPECT_EQ(errorOf<TranscriptionSupervisionError>(*transcribing),
              TranscriptionSupervisionError::cancelled());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(recorded->ends,
              std::vector{TranscriptionSessionEnd::stalled(TranscriptionStallStage::decoding)});
    EXPECT_EQ(trace.starting(QStringLiteral("worker.request.cancel")).size(), 1);
    QFile commands(log);
    ASSERT_TRUE(commands.open(QIODevice::ReadOnly));
    // Counts the operation's quoted key in the command lines the worker really received, so the
    // check does not rest on the journal alone.
    EXPECT_EQ(commands.readAll().count("\"cancel\""), 1);
}

TEST_F(SupervisorDeadlineTest, AnAnsweredCancelKeepsTheSessionPrepared) {
    make(QStringList{QStringLiteral("launched,ready,prepared"), QStringLiteral("decoding=0.3")});
    ASSERT_EQ(prepared(), std::nullopt);
    std::stop_source stop;
    const auto transcribing = transcribe(std::nullopt, stop.get_token());
    ASSERT_TRUE(waitForHandled(4));
    stop.request_stop();
    ASSERT_TRUE(waitUntil([&] { return transcribing->done; }));
    EXPECT_EQ(errorOf<TranscriptionSupervisionError>(*transcribing),
              TranscriptionSupervisionError::cancelled());
    EXPECT_TRUE(supervisor->hasPreparedSession());
    // Takes the third space-separated field of the line, which leaves the other fields out of the
    // comparison.
    EXPECT_EQ(
        trace.starting(QStringLiteral("worker.request.terminal")).last().section(QLatin1Char(' '), 2, 2),
        QStringLiteral("outcome=failure_cancelled"));
    // The next request is the stand-in's default transcription.
    const auto again = transcribe();
    ASSERT_TRUE(waitUntil([&] { return again->done; }));
    EXPECT_TRUE(again->value.has_value());
}

TEST_F(SupervisorDeadlineTest, AShutdownWaitsItsGraceForTheWorkersOwnEnd) {
    const struct {
        QStringList arguments;
        // Zero means that no clock time may be needed: the worker's own exit must end the session.
        double advance;
        proto::TranscriptionWorkerExit exit;
    } cases[] = {
        // The stand-in leaves at the shutdown command.
        {{}, 0, {proto::TranscriptionWorkerExit::Reason::exit, 0}},
        // One that ignores the command and its closed input is terminated after the grace.
        {{QStringLiteral("--stay")}, 5, {proto::TranscriptionWorkerExit::Reason::signal, 15}},
    };
    for (const auto& c : cases) {
        recorded = std::make_shared<Recorded>();
        trace.lines->clear();
        make(c.arguments);
        ASSERT_EQ(prepared(), std::nullopt);
        std::vector<QCoro::Task<>> shutting;
        const auto ended = shutDown(*supervisor, shutting);
        if (c.advance > 0) {
            // Real time, enough for a worker that leaves by itself to be noticed; this one must
            // still be waited for.
            spin(std::chrono::milliseconds(200));
            EXPECT_FALSE(ended->done);
            // The full grace of 5 s, after which the worker is ended by a signal.
            clock.advance(c.advance);
        }
        ASSERT_TRUE(waitUntil([&] { return ended->done; }));
        // Both ways of leaving count as a shutdown. Only the exit field of the journal line shows
        // whether a signal was needed.
        EXPECT_EQ(recorded->ends, std::vector{TranscriptionSessionEnd::shutdown()});
        EXPECT_TRUE(trace.starting(QStringLiteral("worker.session.end"))
                        .at(0)
                        .contains(QStringLiteral(" reason=shutdown exit=%1:%2 ")
                                      .arg(c.exit.reasonText())
                                      .arg(c.exit.status)));
        EXPECT_FALSE(supervisor->hasPreparedSession());
        // One preparation took one lease, and it is returned once in either case.
        EXPECT_EQ(recorded->released, 1);
    }
}

} // namespace
} // namespace sorvel::test
