// Recording reservations and file transcription through the runtime, with stand-in workers.

#include "RuntimeFixture.h"
#include "SorvelWhisper/SpeechThreadBudget.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperError.h"
#include "SupervisorFixture.h"

#include <csignal>
#include <thread>

namespace sorvel::test {
namespace {

using proto::BatchRecordingStartOutcome;
using proto::BatchReservationReleaseGate;
using proto::BatchTranscriptionReservation;
using proto::BatchTranscriptionRuntimeFailure;
using proto::TranscriptionRecordingPin;
using whisper::TranscriptionResult;
using whisper::WhisperError;

QCoro::Task<bool> recorderStart(bool started) {
    co_return started;
}

class ReservationTest : public RuntimeTest {
protected:
    std::shared_ptr<Outcome<BatchRecordingStartOutcome>> startRecording(bool recorderStarts) {
        return start(runtime->startRecording([recorderStarts] { return recorderStart(recorderStarts); }),
                     running);
    }
    BatchRecordingStartOutcome startedRecording(bool recorderStarts) {
        const auto pending = startRecording(recorderStarts);
        EXPECT_TRUE(waitUntil([&] { return pending->done; }));
        // Taken out, so no copy of a reservation stays behind in the finished task.
        BatchRecordingStartOutcome outcome = pending->value.value_or(BatchRecordingStartOutcome{});
        pending->value.reset();
        return outcome;
    }
    std::shared_ptr<Outcome<TranscriptionResult>>
    transcribe(std::optional<BatchTranscriptionReservation> reservation, std::stop_token stop = {}) {
        return start(runtime->transcribe(
                         home.path() + QStringLiteral("/meeting.m4a"), std::move(reservation),
                         [progress = progress](double value) { progress->push_back(value); }, stop),
                     running);
    }
    void prepareModel() {
        runtime->startPreparation();
        ASSERT_TRUE(waitForState(State::Case::ready)) << trace.text();
    }

    std::shared_ptr<std::vector<double>> progress = std::make_shared<std::vector<double>>();
};

TEST_F(ReservationTest, ARecordingHoldsTheReadyWorkerUntilItsOwnTranscription) {
    make(QStringList{});
    // Before the model is ready a recording starts without a hold, and says nothing of it.
    const BatchRecordingStartOutcome early = startedRecording(true);
    EXPECT_EQ(early.kind, BatchRecordingStartOutcome::Case::started);
    EXPECT_FALSE(early.reservation);
    EXPECT_TRUE(trace.starting(QStringLiteral("recording.transcription_reservation")).isEmpty());

    prepareModel();
    const BatchRecordingStartOutcome recording = startedRecording(true);
    ASSERT_TRUE(recording.reservation);
    EXPECT_EQ(runtime->supervisor().heldPin(), recording.reservation->pin);
    // A second recording meanwhile goes without.
    const BatchRecordingStartOutcome second = startedRecording(true);
    EXPECT_EQ(second.kind, BatchRecordingStartOutcome::Case::started);
    EXPECT_FALSE(second.reservation);
    EXPECT_EQ(trace.starting(QStringLiteral("recording.transcription_reservation")),
              QStringList{QStringLiteral("recording.transcription_reservation unavailable")});

    // An import meanwhile is refused at once; the recording's own transcription is admitted.
    const auto import = transcribe(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return import->done; }));
    const auto refused = errorOf<WhisperError>(*import);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), WhisperError::Case::runtimeBusy);
    EXPECT_EQ(refused->errorDescription(),
              QStringLiteral("Сейчас разбирается другая запись. Дождись её завершения и повтори."));
    EXPECT_FALSE(whisper::SpeechThreadBudget::transcribing()) << "the refused import still counts";
    const auto own = transcribe(recording.reservation);
    EXPECT_EQ(runtime->activeTranscriptions(), 1);
    // The diarizer beside it keeps its helpers to the cores the transcription leaves.
    EXPECT_TRUE(whisper::SpeechThreadBudget::transcribing());
    ASSERT_TRUE(waitUntil([&] { return own->done; }));
    ASSERT_TRUE(own->value) << trace.text();
    EXPECT_EQ(*progress, std::vector<double>{0.5});
    EXPECT_EQ(runtime->activeTranscriptions(), 0);
    EXPECT_FALSE(whisper::SpeechThreadBudget::transcribing());
    EXPECT_FALSE(runtime->supervisor().heldPin());
    EXPECT_TRUE(recording.reservation->releaseGate->isReleased());
}

TEST_F(ReservationTest, AHoldIsGivenBackOnceWhateverDropsIt) {
    make(QStringList{});
    prepareModel();
    // The recorder did not start: released before the outcome comes back.
    const BatchRecordingStartOutcome failed = startedRecording(false);
    EXPECT_EQ(failed.kind, BatchRecordingStartOutcome::Case::failed);
    EXPECT_FALSE(runtime->supervisor().heldPin());

    // A processing path that fails before it transcribes drops its copies unreleased.
    {
        const BatchRecordingStartOutcome dropped = startedRecording(true);
        ASSERT_TRUE(dropped.reservation);
        const BatchTranscriptionReservation copy = *dropped.reservation;
        EXPECT_TRUE(runtime->supervisor().heldPin());
    }
    EXPECT_FALSE(runtime->supervisor().heldPin());
    const auto import = transcribe(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return import->done; }));
    EXPECT_TRUE(import->value);

    // Many asks, from copies and from another thread, release once.
    int released = 0;
    {
        auto gate = std::make_shared<BatchReservationReleaseGate>(
            TranscriptionRecordingPin{QUuid::createUuid()},
            [&](const TranscriptionRecordingPin&) { ++released; });
        const BatchTranscriptionReservation one{TranscriptionRecordingPin{}, gate};
        const BatchTranscriptionReservation other = one;
        gate.reset();
        one.releaseSoon();
        std::thread([other] { other.releaseSoon(); }).join();
        other.releaseSoon();
    }
    EXPECT_EQ(released, 1);
    {
        const BatchTranscriptionReservation forgotten{
            {},
            std::make_shared<BatchReservationReleaseGate>(
                TranscriptionRecordingPin{}, [&](const TranscriptionRecordingPin&) { ++released; })};
    }
    EXPECT_EQ(released, 2);
}

TEST_F(ReservationTest, ATranscriptionPreparesTheModelFirstUnlessItFailedForGood) {
    // The first worker fails its first transcription in a way that ends its session.
    make(QStringList{QStringLiteral("--first=") + home.path() + QStringLiteral("/first"),
                     QStringLiteral("launched,ready,prepared"), QStringLiteral("fail=transcriptionFailed")});
    // Idle: it prepares, then transcribes.
    const auto first = transcribe(std::nullopt);
    EXPECT_EQ(runtime->state().kind, State::Case::preparing);
    ASSERT_TRUE(waitUntil([&] { return first->done; })) << trace.text();
    EXPECT_EQ(errorOf<whisper::TranscriptionSupervisionError>(*first),
              whisper::TranscriptionSupervisionError::workerFailed(
                  whisper::BatchTranscriptionFailureCode::transcriptionFailed));
    EXPECT_EQ(runtime->activeTranscriptions(), 0);

    // Still shown ready, but its worker takes no more work: the state passes through "stopped"
    // into a new preparation, and the transcription runs in the new worker.
    ASSERT_EQ(runtime->state(), State::ready());
    EXPECT_FALSE(runtime->supervisor().hasPreparedSession());
    std::vector<State> states;
    QObject::connect(runtime.get(), &proto::BatchTranscriptionRuntime::stateChanged, runtime.get(),
                     [&] { states.push_back(runtime->state()); });
    const auto second = transcribe(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return second->done; })) << trace.text();
    EXPECT_TRUE(second->value);
    using Phase = proto::BatchTranscriptionPreparationPhase;
    EXPECT_EQ(states, (std::vector<State>{State::failed(BatchTranscriptionRuntimeFailure::sessionEnded()),
                                          State::preparing(Phase::launched()),
                                          State::preparing(Phase::runtimePreparing()), State::ready()}));
    QObject::disconnect(runtime.get(), nullptr, runtime.get(), nullptr);

    // A failure another preparation cannot cure fails at once, with no new worker.
    make(proto::TranscriptionHelperClient::live(home.path() + QStringLiteral("/missing"), {}, 5, trace.sink(),
                                                clock.clock().sleep));
    runtime->startPreparation();
    ASSERT_TRUE(waitForState(State::Case::failed));
    const qsizetype preparations = trace.starting(QStringLiteral("batch.preflight outcome=")).size();
    const auto lasting = transcribe(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return lasting->done; }));
    EXPECT_EQ(errorOf<BatchTranscriptionRuntimeFailure>(*lasting),
              BatchTranscriptionRuntimeFailure::workerUnavailable());
    EXPECT_EQ(trace.starting(QStringLiteral("batch.preflight outcome=")).size(), preparations);
    EXPECT_EQ(runtime->activeTranscriptions(), 0);
}

TEST_F(ReservationTest, ARecoverableFailureIsPreparedAgain) {
    // The first worker goes away mid-preparation; the next one is the stand-in's default.
    make(QStringList{QStringLiteral("--first=") + home.path() + QStringLiteral("/first"),
                     QStringLiteral("launched,exit=1")});
    runtime->startPreparation();
    ASSERT_TRUE(waitForState(State::Case::failed));
    EXPECT_EQ(runtime->state().failure, BatchTranscriptionRuntimeFailure::interrupted());
    const auto transcribing = transcribe(std::nullopt);
    EXPECT_EQ(runtime->activeTranscriptions(), 1);
    ASSERT_TRUE(waitUntil([&] { return transcribing->done; })) << trace.text();
    EXPECT_TRUE(transcribing->value);
    EXPECT_EQ(runtime->activeTranscriptions(), 0);
    EXPECT_EQ(runtime->state(), State::ready());
}

TEST_F(ReservationTest, AStoppedCallerStopsWaitingForThePreparation) {
    make(QStringList{QStringLiteral("launched,preparing")});
    std::stop_source stop;
    std::stop_source stopOther;
    const auto waiting = transcribe(std::nullopt, stop.get_token());
    const auto other = transcribe(std::nullopt, stopOther.get_token());
    ASSERT_TRUE(waitUntil([&] {
        return runtime->state().phase.kind ==
               proto::BatchTranscriptionPreparationPhase::Case::runtimePreparing;
    }));
    stop.request_stop();
    ASSERT_TRUE(waitUntil([&] { return waiting->done; }));
    EXPECT_EQ(errorOf<whisper::TranscriptionSupervisionError>(*waiting),
              whisper::TranscriptionSupervisionError::cancelled());
    EXPECT_EQ(runtime->activeTranscriptions(), 1);
    EXPECT_FALSE(other->done);
    EXPECT_EQ(runtime->state().kind, State::Case::preparing);
    // The other ends too, before the test does: left waiting, its frame outlived the test and
    // counted as a transcription running in every later test of the process.
    stopOther.request_stop();
    ASSERT_TRUE(waitUntil([&] { return other->done; }));
    EXPECT_FALSE(whisper::SpeechThreadBudget::transcribing());
}

} // namespace
} // namespace sorvel::test
