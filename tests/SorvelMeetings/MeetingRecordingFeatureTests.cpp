// The recording flow under the exhaustive test store, with closure clients and a pinned clock:
// one test per path through the run.

#include "SorvelMeetings/MeetingDiarizationError.h"
#include "SorvelMeetings/MeetingDiarizationTranscriptBuilder.h"
#include "SorvelMeetings/MeetingRecordingFeature.h"
#include "SorvelMeetings/Store/TestStore.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelWhisper/WhisperRuntimePreparation.h"

#include <gtest/gtest.h>

namespace sorvel::meetings {
namespace {
namespace recordingflow {

using namespace MeetingRecordingActions;
using State = MeetingRecordingFeature::State;
using Store = store::TestStore<MeetingRecordingFeature>;
using Status = MeetingRecordingStatus;
using Step = MeetingRecordingFailedStep;
using recorder::RecordingSessionMetadata;
using recorder::RecordingSessionState;
namespace W = whisper;

// Stands in for a client call that a test doesn't expect. The failure is noted right away, so the
// test fails even if the feature under test catches the exception and carries on.
template <typename T>
QCoro::Task<T> unexpected(const char* what) {
    ADD_FAILURE() << "unexpected call: " << what;
    throw std::runtime_error(what);
    // Not reached, but its presence makes the function a coroutine: the exception is then kept in
    // the task and comes out where the task is awaited. Without it the throw would leave the call
    // itself.
    co_return T{};
}

W::WhisperRuntimeReadiness readinessOf(W::WhisperRuntimeState::Value value) {
    return {W::WhisperRuntimeConfiguration(QStringLiteral("tiny"), QStringLiteral("/tmp/models"), false),
            W::WhisperRuntimeState{std::move(value)}};
}
// The one ready value shared by the gate, the runtime client and the expected states, so that
// comparisons between them hold.
const W::WhisperRuntimeReadiness ready = readinessOf(W::WhisperRuntimeState::Ready{QStringLiteral("tiny")});

// 09:07 UTC is 12:07 in Moscow, the zone the feature is given below. That is where the default
// title "Встреча 05.03 12:07" comes from; a title showing 09:07 would mean the zone was ignored.
const QDateTime base(QDate(2026, 3, 5), QTime(9, 7), QTimeZone::utc());

// Builds equal metadata for equal arguments, so a test can rebuild what the recorder returned and
// compare it. The stop time is 65 s after the start, which is the duration the requests and the
// log must show.
RecordingSessionMetadata session(RecordingSessionState::Name state, bool stopped = false) {
    RecordingSessionMetadata metadata;
    metadata.id = recorder::RecordingSessionID{QStringLiteral("s1")};
    metadata.state = state;
    metadata.startedAt = base;
    if (stopped) metadata.stoppedAt = base.addSecs(65);
    return metadata;
}

// Just the id and the status are filled in. With no stage in the job, the draft's log entry
// reports its stage as "unknown".
MeetingImportJob job(QString id) {
    MeetingImportJob importJob;
    importJob.id = std::move(id);
    importJob.status = QStringLiteral("pending");
    return importJob;
}

// Two sentences with a pause between them, from 2 s to 3 s. The full text is 17 characters long,
// the length the retry test looks for in the log.
W::TranscriptionResult transcriptionResult() {
    W::TranscriptionResult result;
    result.text = QStringLiteral("Привет. Как дела?");
    result.languageCode = QStringLiteral("ru");
    W::TranscriptionSegment first;
    first.id = 0;
    first.startTime = 0;
    first.endTime = 2;
    first.text = QStringLiteral("Привет.");
    // Copying the first segment carries over the fields not named here; the id, times and text are
    // then replaced.
    W::TranscriptionSegment second = first;
    second.id = 1;
    second.startTime = 3;
    second.endTime = 5;
    second.text = QStringLiteral("Как дела?");
    result.segments = {first, second};
    return result;
}

// The change of speaker at 2.5 s falls into the pause between the segments. The first, 0 to 2,
// lies wholly with A and the second, 3 to 5, wholly with B, so the mapping has no tie to break.
const std::vector<MeetingDiarizationSegment> speakerSpans = {{QStringLiteral("A"), 0, 2.5}, {QStringLiteral("B"), 2.5, 5}};

// Holds working clients for a whole run along with records of what they were asked. A test
// replaces the closures it wants to differ before it calls makeStore, which hands the clients over
// as they stand then. The closures capture the fixture, so a store must not outlive it.
class MeetingRecordingFeatureTest : public ::testing::Test {
protected:
    std::vector<QString> logged;
    // Runs parallel to the list of names: entry i here belongs to name i there. Clearing one means
    // clearing the other, or last() would pair a name with the wrong metadata.
    std::vector<diagnostics::DiagnosticsMetadata> loggedMetadata;
    std::vector<MeetingDraftRequest> drafts;
    std::vector<MeetingImportRequest> imports;
    std::vector<std::pair<QString, QString>> remembered;
    // Filled by the default closures below. A test that puts in its own start or stop no longer
    // adds to it.
    std::vector<QString> recorderCalls;
    // Counts the reads of the clock, as each read moves the time on. An added read somewhere in
    // the flow shifts the later times, and an added read between the start and the end of a
    // measurement changes the elapsed value.
    int clockReads = 0;

    // The closures are positional: start, pause, resume, stop and the current state. Each of the
    // first four notes its name before it returns, which lets a test check the calls and their
    // order.
    MeetingNativeRecorderClient recorder{
        [this](recorder::RecordingAudioSources) -> QCoro::Task<RecordingSessionMetadata> {
            recorderCalls.push_back("start");
            co_return session(RecordingSessionState::Name::recording);
        },
        [this]() -> QCoro::Task<RecordingSessionMetadata> {
            recorderCalls.push_back("pause");
            co_return session(RecordingSessionState::Name::paused);
        },
        [this]() -> QCoro::Task<RecordingSessionMetadata> {
            recorderCalls.push_back("resume");
            co_return session(RecordingSessionState::Name::recording);
        },
        [this]() -> QCoro::Task<RecordingSessionMetadata> {
            recorderCalls.push_back("stop");
            co_return session(RecordingSessionState::Name::stopped, true);
        },
        []() -> QCoro::Task<RecordingSessionState> { co_return RecordingSessionState::Name::idle; }};
    MeetingTranscriptionGateClient gate{[]() -> QCoro::Task<W::WhisperRuntimeReadiness> { co_return ready; }};
    // Readiness and preparation are separate calls. By default a preparation is a failure, since
    // most tests begin with a model that is ready.
    MeetingTranscriptionRuntimeClient runtime{[]() -> QCoro::Task<W::WhisperRuntimeReadiness> { co_return ready; },
                                              []() -> W::WhisperRuntimePreparationStream {
                                                  ADD_FAILURE() << "unexpected preparation";
                                                  auto channel = std::make_shared<W::WhisperRuntimePreparationStream::Channel>();
                                                  // Even the unexpected stream is marked as finished,
                                                  // so a consumer reaches its end and doesn't wait for
                                                  // values that won't come.
                                                  channel->finished = true;
                                                  return W::WhisperRuntimePreparationStream(channel);
                                              }};
    MeetingLocalTranscriberClient transcriber{[](QString path) -> QCoro::Task<W::TranscriptionResult> {
        // The path has to be the one the files client below resolves for the recording.
        EXPECT_EQ(path, "/rec/s1/mixed.m4a");
        co_return transcriptionResult();
    }};
    MeetingLocalDiarizerClient diarizer{[](QString, MeetingLocalDiarizerClient::Progress progress,
                                           std::stop_token) -> QCoro::Task<MeetingDiarizationResult> {
        // Reported before the result is returned, so a test must receive the progress of 0.5
        // before the completed diarization.
        progress(0.5);
        co_return MeetingDiarizationResult{speakerSpans};
    }};
    // Built by a lambda called on the spot, as the client's closures are assigned by name and two
    // of them need the fixture.
    MeetingBackendClient backend = [this] {
        MeetingBackendClient client;
        client.createDraft = [this](MeetingDraftRequest request) -> QCoro::Task<MeetingDraftResponse> {
            drafts.push_back(request);
            // The same job id must come back in the import request, in the error report and as the
            // key under which the audio is remembered.
            co_return MeetingDraftResponse{job(QStringLiteral("imp-1"))};
        };
        client.importMeeting = [this](MeetingImportRequest request) -> QCoro::Task<MeetingImportResponse> {
            imports.push_back(request);
            MeetingImportResponse response;
            response.importJob = job(QStringLiteral("imp-1"));
            co_return response;
        };
        // Not a coroutine itself: it passes on the task of the helper. A test where the
        // transcription fails has to replace it, because the feature then reports to the server.
        client.reportTranscriptionError = [](MeetingImportID, MeetingTranscriptionErrorRequest) {
            return unexpected<MeetingDraftResponse>("reportTranscriptionError");
        };
        return client;
    }();
    MeetingRecordingFilesClient files{
        [](const RecordingSessionMetadata&) { return QStringLiteral("/rec/s1/mixed.m4a"); },
        [](const RecordingSessionMetadata&) { return std::optional<qint64>(2048); },
        // Missing files: the owner cannot be told, but the detector still runs off the thread.
        [](const RecordingSessionMetadata&) {
            return std::optional<std::pair<QString, QString>>({"/nonexistent/mic.wav", "/nonexistent/system.wav"});
        }};
    // A disabled vault still counts as a step of the run: the log shows the note as handled before
    // the import starts.
    MeetingVaultClient vault = MeetingVaultClient::disabled();

    MeetingRecordingFeature feature() {
        // Designated initializers have to follow the order in which the fields are declared, so a
        // new client goes in at its declared place and not at the end.
        return MeetingRecordingFeature{
            .recorder = recorder,
            .applications = recorder::RecordableApplicationsClient::empty(),
            .transcriptAudio = {[this](const QString& key, const recorder::RecordingSessionID& id) {
                                    // Pairs the import's id with the recording's, the link that
                                    // lets the audio be found again for an imported meeting.
                                    remembered.emplace_back(key, id.rawValue);
                                },
                                [](const std::optional<QString>&) { return std::optional<QString>(); }},
            .transcriber = transcriber,
            .diarizer = diarizer,
            .transcriptionGate = gate,
            .transcriptionRuntime = runtime,
            .backend = backend,
            .files = files,
            .vault = vault,
            .now = [this] { return base.addMSecs(1500 * clockReads++); },
            .diagnostics = diagnostics::DiagnosticsClient{[this](auto, const QString& category, const QString&,
                                                                 const auto& metadata) {
                // Both lists grow in the same call, which keeps their indexes in step.
                logged.push_back(category);
                loggedMetadata.push_back(metadata);
            }},
            .timeZone = [] { return QTimeZone("Europe/Moscow"); },
        };
    }
    std::unique_ptr<Store> makeStore(State initial = {}) {
        // A mismatch found by the store becomes a test failure at once and doesn't throw, so the
        // test goes on and may report further ones.
        return std::make_unique<Store>(feature(), std::move(initial),
                                       [](const std::string& failure) { ADD_FAILURE() << failure; });
    }
    // Begins with the readiness already loaded, so that a start goes straight to the gate and not
    // into a preparation.
    static State readyState() {
        State state;
        state.runtimeReadiness = ready;
        return state;
    }
    // Gives the metadata of the latest event with that name, or null if there was none. The
    // pointer leads into a vector that grows with each event, so it is to be used before the store
    // does anything more.
    const diagnostics::DiagnosticsMetadata* last(const QString& category) const {
        // The index is tested before it is lowered: with three entries the body sees 2, 1 and 0.
        // Being unsigned, it could not be checked with ">= 0".
        for (size_t i = logged.size(); i-- > 0;)
            if (logged[i] == category) return &loggedMetadata[i];
        return nullptr;
    }

    // The change of a run that failed at the step with the error.
    static auto failedWith(MeetingRecordingError error, Step step) {
        // Error and step are captured by value, as the returned closure runs after this function
        // has ended.
        return [error, step](State& s) {
            s.status = Status::failed;
            s.error = error;
            s.failedStep = step;
        };
    }
    // The transcript kept, and the separation reported half way.
    static void receiveTranscriptHalfSeparated(Store& store, const W::TranscriptionResult& result) {
        // The progress begins at zero and not empty, so the bar stands at its start before the
        // first report arrives.
        store.receive(TranscriptionCompleted{result, 1500, MeetingTranscriptImportDTO(result)}, [&](State& s) {
            s.status = Status::diarizing;
            s.transcript = MeetingTranscriptImportDTO(result);
            s.diarizationProgress = 0.0;
        });
        // Matches the one report the default diarizer makes. A test with a diarizer that reports
        // nothing can't use this helper.
        store.receive(DiarizationProgressed{0.5}, [](State& s) { s.diarizationProgress = 0.5; });
    }
    // From a ready setup to a running recorder.
    static void startRecording(Store& store) {
        // Needs a state with a ready runtime; otherwise the start would begin a preparation. The
        // gate's success has no action of its own, so the next thing received is already the
        // running recorder.
        store.send(Start{}, [](State& s) { s.status = Status::checkingTranscriptionRuntime; });
        store.receive(RecorderStartSucceeded{session(RecordingSessionState::Name::recording)}, [](State& s) {
            s.status = Status::recording;
            s.activeRecording = session(RecordingSessionState::Name::recording);
        });
    }
    // The server's draft arrives and the transcription starts.
    static void receiveDraft(Store& store) {
        const MeetingDraftResponse draft{job(QStringLiteral("imp-1"))};
        // The draft comes before the transcription, so the server's job exists by the time a
        // failed transcription has to be reported against it.
        store.receive(DraftCompleted{draft}, [&](State& s) {
            s.status = Status::transcribing;
            s.draftResponse = draft;
        });
    }
    // From a ready setup to a stopped recording and a draft being created.
    void recordAndStop(Store& store) {
        // Leaves the reply to the draft request still to come. The caller either receives it,
        // handles its failure or cancels the remaining effects.
        startRecording(store);
        store.send(Stop{}, [](State& s) { s.status = Status::stopping; });
        // The recording moves from active to stopped in one change, and the title and graph are
        // fixed for the run at this point. A blank title, or one of spaces only, gives the default
        // with the date; any other is trimmed.
        store.receive(RecorderStopSucceeded{session(RecordingSessionState::Name::stopped, true)}, [](State& s) {
            s.status = Status::creatingDraft;
            s.activeRecording.reset();
            s.stoppedRecording = session(RecordingSessionState::Name::stopped, true);
            s.draftTitle = s.meetingTitleInput.trimmed().isEmpty() ? QStringLiteral("Встреча 05.03 12:07")
                                                                   : s.meetingTitleInput.trimmed();
            s.draftGraphID = s.selectedGraphID;
        });
    }
};

TEST_F(MeetingRecordingFeatureTest, ARunGoesFromSetupThroughPauseAndStopToAnImportedMeeting) {
    auto store = makeStore();
    // The input is kept as typed, spaces included. Trimming happens at the stop, where the draft
    // title becomes "Планёрка".
    store->send(MeetingTitleChanged{"  Планёрка "}, [](State& s) { s.meetingTitleInput = "  Планёрка "; });
    store->send(RecordingGraphSelected{QStringLiteral("g1")}, [](State& s) { s.selectedGraphID = "g1"; });
    // Appearing changes no state by itself; it only starts the readiness check whose answer is
    // received next.
    store->send(RecordViewAppeared{});
    store->receive(RuntimeReadinessLoaded{ready}, [](State& s) { s.runtimeReadiness = ready; });
    startRecording(*store);
    // With no change given, the store expects the state to stay as it was. A second start during a
    // recording must be dropped with a log entry and must not reach the recorder.
    store->send(Start{});
    EXPECT_EQ(last("recording.start.skipped")->value("reason"), "status_recording");
    // The status stays on recording until the recorder confirms the pause. Resume works the same
    // way, while a stop changes the status as soon as it is sent.
    store->send(Pause{});
    store->receive(RecorderPauseSucceeded{session(RecordingSessionState::Name::paused)}, [](State& s) {
        s.status = Status::paused;
        s.activeRecording = session(RecordingSessionState::Name::paused);
    });
    store->send(Resume{});
    store->receive(RecorderResumeSucceeded{session(RecordingSessionState::Name::recording)}, [](State& s) {
        s.status = Status::recording;
        s.activeRecording = session(RecordingSessionState::Name::recording);
    });
    store->send(Stop{}, [](State& s) { s.status = Status::stopping; });
    const auto stopped = session(RecordingSessionState::Name::stopped, true);
    store->receive(RecorderStopSucceeded{stopped}, [&](State& s) {
        s.status = Status::creatingDraft;
        s.activeRecording.reset();
        s.stoppedRecording = stopped;
        s.draftTitle = "Планёрка";
        s.draftGraphID = "g1";
    });
    receiveDraft(*store);
    // Asserted and not just expected, as the lines below index into the list.
    ASSERT_EQ(drafts.size(), 1u);
    // The key is made from the recording's id, s1, so it is tied to the recording and not to the
    // single request.
    EXPECT_EQ(drafts[0].idempotencyKey, "desktop-s1");
    EXPECT_EQ(drafts[0].source, "desktop_local_recording");
    EXPECT_EQ(drafts[0].title, "Планёрка");
    EXPECT_EQ(drafts[0].graphID, "g1");

    const auto result = transcriptionResult();
    // The pinned clock moves 1.5 s a read: the title took one, the transcription two.
    store->receive(TranscriptionCompleted{result, 1500, MeetingTranscriptImportDTO(result)}, [&](State& s) {
        s.status = Status::diarizing;
        s.transcript = MeetingTranscriptImportDTO(result);
        s.diarizationProgress = 0.0;
    });
    // Metadata values are strings, so the numbers are compared as text.
    EXPECT_EQ(last("transcription.succeeded")->value("duration_ms"), "1500");
    EXPECT_EQ(last("audio.resolve.succeeded")->value("audio_size_bytes"), "2048");
    store->receive(DiarizationProgressed{0.5}, [](State& s) { s.diarizationProgress = 0.5; });
    // The speakers are mapped off the store's thread; the import starts with the built one.
    store->receive(DiarizationCompleted{result, speakerSpans, std::nullopt, 1500});
    // The expected transcript comes from the same builder with the same input. This test therefore
    // checks that its result is passed on, not how the speakers are assigned.
    const auto built =
        MeetingDiarizationTranscriptBuilder::build(MeetingTranscriptImportDTO(result), speakerSpans, std::nullopt);
    // The transcript in the state is replaced by the built one, with the speakers in it, and the
    // progress is cleared as the import begins.
    store->receive(DiarizedImportBuilt{built, MeetingTranscriptImportDTO(result), false, 1500}, [&](State& s) {
        s.status = Status::importing;
        s.diarizationProgress.reset();
        s.transcript = MeetingTranscriptImportDTO(built.transcript, built.segments, QStringLiteral("ru"));
    });
    MeetingImportResponse imported;
    imported.importJob = job(QStringLiteral("imp-1"));
    // A finished import clears the title input, the graph and the stopped recording, ready for the
    // next run. The draft and the transcript are absent from this change, so they stay.
    store->receive(ImportCompleted{imported}, [&](State& s) {
        s.status = Status::completed;
        s.stoppedRecording.reset();
        s.importResponse = imported;
        s.meetingTitleInput.clear();
        s.selectedGraphID.reset();
    });

    ASSERT_EQ(imports.size(), 1u);
    const auto& request = imports[0];
    EXPECT_EQ(request.importID.rawValue, "imp-1");
    EXPECT_EQ(request.title, "Планёрка");
    EXPECT_EQ(request.graphID, "g1");
    // The 65 s between the start and stop times of the recording, not a value read from the clock.
    EXPECT_EQ(request.durationSeconds, 65);
    EXPECT_EQ(request.metadata.source, "desktop_local_transcription");
    EXPECT_EQ(request.metadata.transcriptionElapsedMilliseconds, 1500);
    ASSERT_TRUE(request.speakers.has_value());
    // One speaker for each of the spans A and B.
    EXPECT_EQ(request.speakers->size(), 2u);
    ASSERT_EQ(request.segments.size(), 2u);
    EXPECT_TRUE(request.segments[0].speakerID.has_value());
    // The audio is remembered under the import's id exactly once.
    EXPECT_EQ(remembered, (std::vector<std::pair<QString, QString>>{{"imp-1", "s1"}}));
    EXPECT_EQ(recorderCalls, (std::vector<QString>{"start", "pause", "resume", "stop"}));

    // The events of the run, in order (the reducer's own and the effects').
    const std::vector<QString> expected = {
        "record_view.appeared", "runtime.readiness.started", "runtime.readiness.succeeded",
        "recording.start.requested", "recorder.start.started", "recorder.start.succeeded", "recording.start.skipped",
        "recording.pause.requested", "recorder.pause.started", "recorder.pause.succeeded",
        "recording.resume.requested", "recorder.resume.started", "recorder.resume.succeeded",
        "recording.stop.requested", "recorder.stop.started", "recorder.stop.succeeded", "draft.create.started",
        "draft.create.succeeded", "audio.resolve.started", "audio.resolve.succeeded", "transcription.started",
        "transcription.succeeded", "diarization.started", "diarization.succeeded", "diarization.mapped",
        "vault.meeting_note.handled", "import.started", "import.succeeded"};
    // The lists are compared whole, so an extra event, a missing one or a changed order fails. The
    // note is handled before the import starts, and the diarization progress leaves no entry.
    EXPECT_EQ(logged, expected);
    EXPECT_EQ(last("recorder.stop.succeeded")->value("duration_sec"), "65");
    EXPECT_EQ(last("vault.meeting_note.handled")->value("import_id"), "imp-1");
    // The entries of a run carry the recording's id as their flow, which ties them together in the
    // log.
    EXPECT_EQ(last("recording.stop.requested")->value("flow_id"), "s1");
    EXPECT_EQ(last("draft.create.succeeded")->value("stage"), "unknown");
}

TEST_F(MeetingRecordingFeatureTest, StartPreparesTheRuntimeFirstAndTheDefaultTitleTakesTheDate) {
    // Two states on the way and the ready one at the end. The last is expected as a success and
    // not as another step of progress.
    std::vector<W::WhisperRuntimeReadiness> streamed = {
        readinessOf(W::WhisperRuntimeState::Downloading{QStringLiteral("tiny"), 0.5}),
        readinessOf(W::WhisperRuntimeState::Loading{QStringLiteral("tiny"), std::nullopt}), ready};
    runtime.prepare = [streamed] {
        auto channel = std::make_shared<W::WhisperRuntimePreparationStream::Channel>();
        // The values are put in and the stream closed beforehand, so the whole preparation plays
        // out without waiting on anything.
        channel->values = {streamed.begin(), streamed.end()};
        channel->finished = true;
        return W::WhisperRuntimePreparationStream(channel);
    };
    auto store = makeStore();
    // Without a ready model the press turns into a preparation and the status stays idle. The
    // start isn't taken up again afterwards, so the recording below needs a press of its own.
    store->send(Start{}, [](State& s) {
        s.isPreparingRuntime = true;
        s.runtimeReadiness = MeetingRecordingFeature::initialPreparingReadiness(std::nullopt);
    });
    EXPECT_EQ(last("recording.start.blocked")->value("reason"), "runtime_not_ready");
    // A tap while a preparation runs changes nothing and starts no second one; otherwise the
    // values below would arrive twice.
    store->send(PrepareTranscriptionRuntimeTapped{});
    store->receive(RuntimePreparationProgressed{streamed[0]}, [&](State& s) { s.runtimeReadiness = streamed[0]; });
    store->receive(RuntimePreparationProgressed{streamed[1]}, [&](State& s) { s.runtimeReadiness = streamed[1]; });
    store->receive(RuntimePreparationSucceeded{ready}, [](State& s) {
        s.runtimeReadiness = ready;
        s.isPreparingRuntime = false;
    });
    EXPECT_EQ(last("runtime.prepare.succeeded")->value("runtime_state"), "ready");
    recordAndStop(*store);
    EXPECT_EQ(drafts.at(0).title, "Встреча 05.03 12:07");
    // The test ends with the title checked and the draft's reply still on its way. Cancelling
    // keeps the exhaustive store from counting the rest of the run as left over.
    store->cancelRemainingEffects();
}

TEST_F(MeetingRecordingFeatureTest, EachFailedStepIsRecordedAndAFailedTranscriptionIsReportedAndRetried) {
    // The gate and the recorder fail at the start.
    gate.requireReady = []() -> QCoro::Task<W::WhisperRuntimeReadiness> {
        // The co_return after the throw keeps the closure a coroutine, so the error arrives
        // through the task, like one from a real check. The other failing clients here are built
        // the same way.
        throw W::WhisperError::modelMissing("tiny", "/m");
        co_return ready;
    };
    {
        auto store = makeStore(readyState());
        store->send(Start{}, [](State& s) { s.status = Status::checkingTranscriptionRuntime; });
        const auto error = MeetingRecordingError::transcriptionRuntime(W::WhisperError::modelMissing("tiny", "/m"));
        store->receive(TranscriptionGateFailed{error}, failedWith(error, Step::transcriptionRuntime));
        // The gate is asked before the recorder, so a refusal means that no capture was begun.
        EXPECT_TRUE(recorderCalls.empty());
    }
    gate.requireReady = []() -> QCoro::Task<W::WhisperRuntimeReadiness> { co_return ready; };
    recorder.start = [](recorder::RecordingAudioSources) -> QCoro::Task<RecordingSessionMetadata> {
        throw recorder::RecorderError(recorder::RecorderError::Case::noAudioSourceSelected);
        co_return RecordingSessionMetadata{};
    };
    {
        // Both lists go together, as they are matched by index.
        logged.clear();
        loggedMetadata.clear();
        auto store = makeStore(readyState());
        store->send(Start{}, [](State& s) { s.status = Status::checkingTranscriptionRuntime; });
        const auto error = MeetingRecordingError::recorder(recorder::RecorderError::Case::noAudioSourceSelected);
        store->receive(RecorderStartFailed{error}, failedWith(error, Step::recorder));
        // The code in the log is the name of the error's case, and the kind tells which part of
        // the flow it came from.
        EXPECT_EQ(last("recorder.start.failed")->value("error_code"), "noAudioSourceSelected");
        EXPECT_EQ(last("recorder.start.failed")->value("error_kind"), "recorder");
    }
    recorder = feature().recorder;
    recorder.start = [](recorder::RecordingAudioSources) -> QCoro::Task<RecordingSessionMetadata> {
        co_return session(RecordingSessionState::Name::recording);
    };

    // The transcription fails: the server is told, the user retries and the run goes on.
    int transcriptions = 0;
    // The first call throws and the later ones succeed. The counter is captured by reference and
    // declared before the store, so it outlives the effects that use it.
    transcriber.transcribe = [&transcriptions](QString) -> QCoro::Task<W::TranscriptionResult> {
        if (transcriptions++ == 0) throw W::WhisperError::transcriptionFailed("boom");
        co_return transcriptionResult();
    };
    std::vector<MeetingTranscriptionErrorRequest> reports;
    backend.reportTranscriptionError = [&reports](MeetingImportID id,
                                                  MeetingTranscriptionErrorRequest request) -> QCoro::Task<MeetingDraftResponse> {
        EXPECT_EQ(id.rawValue, "imp-1");
        reports.push_back(request);
        co_return MeetingDraftResponse{job(QStringLiteral("imp-1"))};
    };
    diarizer.diarize = [](QString, MeetingLocalDiarizerClient::Progress, std::stop_token) -> QCoro::Task<MeetingDiarizationResult> {
        // Fails before any progress is reported, so no progress action may be expected in this
        // run.
        throw MeetingDiarizationError::unavailable("no model");
        co_return MeetingDiarizationResult{};
    };
    auto store = makeStore(readyState());
    recordAndStop(*store);
    receiveDraft(*store);
    const auto error = MeetingRecordingError::transcriptionRuntime(W::WhisperError::transcriptionFailed("boom"));
    // The stopped recording and the draft aren't touched by this change. They are what makes the
    // retry possible.
    store->receive(TranscriptionFailed{error}, failedWith(error, Step::transcription));
    EXPECT_TRUE(store->state().canRetryTranscription());
    // The report to the server sends no action back that could be received, so the store is left
    // to settle before the reports are counted.
    store->settle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].metadata.durationSeconds, 65);
    // Goes straight to transcribing: the recording and the draft are there already, so neither the
    // recorder nor the draft request is run again. The old error and step are cleared with it.
    store->send(RetryTranscription{}, [](State& s) {
        s.status = Status::transcribing;
        s.error.reset();
        s.failedStep.reset();
        s.isRetryingTranscription = true;
    });
    const auto result = transcriptionResult();
    // The elapsed time is 1500 ms again and covers the second attempt alone, not the failed one
    // before it.
    store->receive(TranscriptionCompleted{result, 1500, MeetingTranscriptImportDTO(result)}, [&](State& s) {
        s.status = Status::diarizing;
        s.transcript = MeetingTranscriptImportDTO(result);
        s.diarizationProgress = 0.0;
        s.isRetryingTranscription = false;
    });
    EXPECT_EQ(last("retry_transcription.succeeded")->value("transcript_length"), "17");
    // Separation failing is no failure: the plain transcript is imported.
    store->receive(DiarizationCompleted{result, {}, std::nullopt, 1500}, [&](State& s) {
        s.status = Status::importing;
        s.diarizationProgress.reset();
    });
    EXPECT_EQ(last("diarization.skipped")->value("error_code"), "diarization_unavailable");
    EXPECT_EQ(last("diarization.mapped"), nullptr);
    MeetingImportResponse imported;
    imported.importJob = job(QStringLiteral("imp-1"));
    store->receive(ImportCompleted{imported}, [&](State& s) {
        s.status = Status::completed;
        s.stoppedRecording.reset();
        s.importResponse = imported;
    });
    ASSERT_EQ(imports.size(), 1u);
    // The speakers are left out altogether and not sent as an empty list, while both segments are
    // kept.
    EXPECT_FALSE(imports[0].speakers.has_value());
    EXPECT_EQ(imports[0].segments.size(), 2u);
}

TEST_F(MeetingRecordingFeatureTest, TheSourceQuotaGateBlocksStartsAndAServerRefusalClosesIt) {
    auto store = makeStore(readyState());
    store->send(SourceQuotaGateChanged{MeetingRecordingSourceQuotaGate::loading()},
                [](State& s) { s.sourceQuotaGate = MeetingRecordingSourceQuotaGate::loading(); });
    // While the limit is still being checked, a start only raises a notice. The status stays idle
    // and neither the gate client nor the recorder is asked.
    store->send(Start{}, [](State& s) { s.sourceQuotaNoticeMessage = "Проверяю лимит источников. Подожди немного."; });
    EXPECT_EQ(last("recording.start.blocked")->value("reason"), "source_quota");
    // The change of the gate leaves the earlier notice in place; the next press replaces its text
    // with the one for the used-up limit.
    store->send(SourceQuotaGateChanged{MeetingRecordingSourceQuotaGate::blocked(5, 5)},
                [](State& s) { s.sourceQuotaGate = MeetingRecordingSourceQuotaGate::blocked(5, 5); });
    store->send(SourceQuotaBlockedStartTapped{}, [](State& s) {
        s.sourceQuotaNoticeMessage =
            "Лимит источников исчерпан: 5/5 источников. Освободи место, чтобы записывать новые встречи.";
    });
    store->send(SourceQuotaNoticeDismissed{}, [](State& s) { s.sourceQuotaNoticeMessage.reset(); });
    store->send(SourceQuotaGateChanged{MeetingRecordingSourceQuotaGate::allowed()},
                [](State& s) { s.sourceQuotaGate = MeetingRecordingSourceQuotaGate::allowed(); });

    backend.createDraft = [](MeetingDraftRequest) -> QCoro::Task<MeetingDraftResponse> {
        // The server's refusal has to be recognized from the status 402 and the code in the body,
        // though the gate on this side allowed the start.
        throw api::APIError::httpStatus(402, 40, QStringLiteral("{\"code\":\"free_limit_reached\"}"));
        co_return MeetingDraftResponse{};
    };
    // A new store is needed for the replaced draft call to take effect, as the first one was built
    // with the default backend.
    store = makeStore(readyState());
    recordAndStop(*store);
    const auto limit = MeetingRecordingError::sourceLimitReached(MeetingRecordingTexts::sourceLimitReachedMessage());
    // The action carries the API error as it came, and the reducer turns it into the limit error
    // for the state. The gate closes and the notice appears in the same change, so the next start
    // is held back on this side.
    store->receive(DraftFailed{MeetingRecordingError::api(
                       api::APIError::httpStatus(402, 40, QStringLiteral("{\"code\":\"free_limit_reached\"}")))},
                   [&](State& s) {
                       s.status = Status::failed;
                       s.error = limit;
                       s.failedStep = Step::draft;
                       s.sourceQuotaGate = MeetingRecordingSourceQuotaGate::unavailable(limit.errorDescription());
                       s.sourceQuotaNoticeMessage = limit.errorDescription();
                   });
    // The log keeps the HTTP status and not the limit error shown to the user.
    EXPECT_EQ(last("draft.create.failed")->value("error_code"), "http_402");
    // An allowed gate undoes the refusal: the error, the failed step and the notice go, and the
    // status returns to idle.
    store->send(SourceQuotaGateChanged{MeetingRecordingSourceQuotaGate::allowed()}, [](State& s) {
        s.sourceQuotaGate = MeetingRecordingSourceQuotaGate::allowed();
        s.sourceQuotaNoticeMessage.reset();
        s.error.reset();
        s.failedStep.reset();
        s.status = Status::idle;
    });
}

TEST_F(MeetingRecordingFeatureTest, ARecorderThatFailedToStopCanBeStoppedAgain) {
    int stops = 0;
    recorder.stop = [&stops]() -> QCoro::Task<RecordingSessionMetadata> {
        // Only the first stop throws; the second one, after the counter has moved on, returns a
        // stopped recording.
        if (stops++ == 0) throw recorder::RecorderError(recorder::RecorderError::Case::captureStopUnconfirmed);
        co_return session(RecordingSessionState::Name::stopped, true);
    };
    auto store = makeStore(readyState());
    startRecording(*store);
    store->send(Stop{}, [](State& s) { s.status = Status::stopping; });
    const auto error = MeetingRecordingError::recorder(recorder::RecorderError::Case::captureStopUnconfirmed);
    // The active recording isn't part of this change and so stays in the state. The capture may
    // still be running, and without the recording a second stop would not be allowed.
    store->receive(RecorderStopFailed{error}, failedWith(error, Step::recorder));
    EXPECT_EQ(last("recorder.stop.failed")->value("error_code"), "captureStopUnconfirmed");
    EXPECT_TRUE(store->state().canStop());
    // A stop is accepted from the failed status here and clears the old error before the recorder
    // is asked again.
    store->send(Stop{}, [](State& s) {
        s.status = Status::stopping;
        s.error.reset();
        s.failedStep.reset();
    });
    store->receive(RecorderStopSucceeded{session(RecordingSessionState::Name::stopped, true)}, [](State& s) {
        s.status = Status::creatingDraft;
        s.activeRecording.reset();
        s.stoppedRecording = session(RecordingSessionState::Name::stopped, true);
        s.draftTitle = "Встреча 05.03 12:07";
    });
    store->cancelRemainingEffects();
}

TEST_F(MeetingRecordingFeatureTest, EndingTheSessionDropsTheRunAndStopsARecorderStillCapturing) {
    // While paused: the recorder is stopped by the session end itself.
    {
        auto store = makeStore(readyState());
        // The recording is active at this point, so the end of the session has a capture to stop.
        startRecording(*store);
        // The state is fresh at once, before the recorder has answered. The stop runs on as an
        // effect whose result goes to the log and not back into the state.
        store->send(SessionEnded{}, [](State& s) { s = MeetingRecordingFeature::freshState(); });
        // Nothing is left to receive, so settling is what gives the stop time to finish before the
        // calls are checked.
        store->settle();
        EXPECT_EQ(recorderCalls, (std::vector<QString>{"start", "stop"}));
        EXPECT_NE(last("recording.session_end.stop.succeeded"), nullptr);
    }
    // While the note is being written: the import that would follow never starts.
    async::Event noteRelease;
    bool noteWritten = false;
    vault.writeNote = [&](MeetingDetail) -> QCoro::Task<vault::VaultWriteOutcome> {
        co_await noteRelease;
        noteWritten = true;
        co_return vault::VaultWriteOutcome::disabled();
    };
    // Drops the calls of the first part; otherwise the comparison at the end would see two starts.
    recorderCalls.clear();
    auto store = makeStore(readyState());
    recordAndStop(*store);
    receiveDraft(*store);
    const auto result = transcriptionResult();
    receiveTranscriptHalfSeparated(*store, result);
    // Matched by type alone, as the contents are checked in the full run. The missing change still
    // says that the state stays as it is.
    store->receiveMatching([](const MeetingRecordingFeature::Action& a) {
        return std::holds_alternative<DiarizationCompleted>(a);
    });
    store->receiveMatching([](const MeetingRecordingFeature::Action& a) {
        return std::holds_alternative<DiarizedImportBuilt>(a);
    }, [&](State& s) {
        const auto built = MeetingDiarizationTranscriptBuilder::build(MeetingTranscriptImportDTO(result), speakerSpans,
                                                                     std::nullopt);
        // The status is importing before the note is written, so from the state alone the run
        // already looks past that point.
        s.status = Status::importing;
        s.diarizationProgress.reset();
        s.transcript = MeetingTranscriptImportDTO(built.transcript, built.segments, QStringLiteral("ru"));
    });
    store->send(SessionEnded{}, [](State& s) { s = MeetingRecordingFeature::freshState(); });
    // Released only after the session has ended. In the other order the import could begin first
    // and the test would prove nothing.
    noteRelease.set();
    store->settle();
    store->settle();
    // The note that had begun is finished, but the import after it is not started. Checking both
    // shows that the writer did get past its wait.
    EXPECT_TRUE(noteWritten);
    EXPECT_TRUE(imports.empty());
    // One stop, from the run itself: with the recording already stopped, the end of the session
    // has no capture to end.
    EXPECT_EQ(recorderCalls, (std::vector<QString>{"start", "stop"}));
}

// The speakers are mapped off the store's thread; a session end meanwhile drops the build, so
// neither the note nor the import follows it.
TEST_F(MeetingRecordingFeatureTest, EndingTheSessionWhileTheSpeakersAreMappedStartsNoImport) {
    bool noteWritten = false;
    vault.writeNote = [&](MeetingDetail) -> QCoro::Task<vault::VaultWriteOutcome> {
        // This writer doesn't wait, so had the run gone on after the session's end, the flag would
        // be set by the time the store settles.
        noteWritten = true;
        co_return vault::VaultWriteOutcome::disabled();
    };
    auto store = makeStore(readyState());
    recordAndStop(*store);
    receiveDraft(*store);
    const auto result = transcriptionResult();
    receiveTranscriptHalfSeparated(*store, result);
    // Receiving this starts the mapping of the speakers. The session ends before the built import
    // is received, which is the moment the test is after.
    store->receive(DiarizationCompleted{result, speakerSpans, std::nullopt, 1500});
    store->send(SessionEnded{}, [](State& s) { s = MeetingRecordingFeature::freshState(); });
    store->settle();
    store->settle();
    // The built transcript must not arrive as an action at all, not even as one that would be
    // ignored. The missing log entry below confirms the same.
    EXPECT_EQ(store->pendingReceivedCount(), 0u);
    EXPECT_FALSE(noteWritten);
    EXPECT_TRUE(imports.empty());
    EXPECT_EQ(last("diarization.mapped"), nullptr);
}

TEST_F(MeetingRecordingFeatureTest, EndingTheSessionWhileTheDraftIsCreatedLeavesTheStoppedRecorderAlone) {
    // Not set anywhere in the test, so the draft request stays open for as long as the store needs
    // it to. It is declared before the store because the suspended call refers to it.
    async::Event never;
    backend.createDraft = [&never](MeetingDraftRequest) -> QCoro::Task<MeetingDraftResponse> {
        co_await never;
        co_return MeetingDraftResponse{job(QStringLiteral("late"))};
    };
    runtime.prepare = [] {
        auto channel = std::make_shared<W::WhisperRuntimePreparationStream::Channel>();
        channel->finished = true;
        // Finished with an error and without values, so the failure comes first, with no progress
        // before it. It serves the second half of the test.
        channel->error = std::make_exception_ptr(W::WhisperError::modelDownloadFailed("tiny", "offline"));
        return W::WhisperRuntimePreparationStream(channel);
    };
    auto store = makeStore(readyState());
    recordAndStop(*store);
    // The recorder has already confirmed its stop, so no recording is active. The session's end
    // must not stop it again, and its own log entry has to be missing.
    store->send(SessionEnded{}, [](State& s) { s = MeetingRecordingFeature::freshState(); });
    store->settle();
    EXPECT_EQ(recorderCalls, (std::vector<QString>{"start", "stop"}));
    EXPECT_EQ(last("recording.session_end.stop.succeeded"), nullptr);

    // A failed preparation is the runtime's failed step.
    store->send(ApplicationLaunched{}, [](State& s) {
        s.isPreparingRuntime = true;
        s.runtimeReadiness = MeetingRecordingFeature::initialPreparingReadiness(std::nullopt);
    });
    const auto error = MeetingRecordingError::transcriptionRuntime(W::WhisperError::modelDownloadFailed("tiny", "offline"));
    store->receive(RuntimePreparationFailed{error}, [&](State& s) {
        // Reuses the shared change by calling it on the state, then adds the one field specific to
        // a preparation.
        failedWith(error, Step::transcriptionRuntime)(s);
        s.isPreparingRuntime = false;
    });
    // The log uses the code of the error inside, with "whisper" as its kind, and not the name of
    // the failed step.
    EXPECT_EQ(last("runtime.prepare.failed")->value("error_code"), "model_download_failed");
    EXPECT_EQ(last("runtime.prepare.failed")->value("error_kind"), "whisper");
}

TEST_F(MeetingRecordingFeatureTest, SetupEditsAndProgressFollowTheirRules) {
    auto store = makeStore();
    recorder::RecordingAudioSources app{true, recorder::RecordingAudioSources::SystemAudioScope::application("firefox")};
    // Choosing an application also marks that one is wanted as the source, the flag the screen
    // callout on the card depends on.
    store->send(AudioSourcesChanged{app}, [&](State& s) {
        s.audioSources = app;
        s.wantsApplicationSource = true;
    });
    store->send(ApplicationSourceRequested{}, [](State& s) { s.isLoadingApplications = true; });
    // The feature is given a client without applications, so the chosen "firefox" isn't found. The
    // system sound falls back to everything, and the microphone setting is kept.
    store->receive(RecordableApplicationsLoaded{{}}, [](State& s) {
        s.isLoadingApplications = false;
        s.didLoadApplications = true;
        s.audioSources.systemAudio = recorder::RecordingAudioSources::SystemAudioScope::everything();
    });
    State diarizing;
    // Puts the store directly into the step. No diarizer is running, so the progress is sent by
    // the test and not received.
    diarizing.status = Status::diarizing;
    store = makeStore(diarizing);
    // Pairs of a sent and a stored fraction. Values are clamped to the range from 0 to 1, NaN
    // becomes 0, and a missing value stays missing and isn't turned into zero.
    const std::pair<std::optional<double>, std::optional<double>> fractions[] = {
        {1.7, 1.0}, {-0.2, 0.0}, {std::nan(""), 0.0}, {std::nullopt, std::nullopt}, {0.25, 0.25}};
    for (auto [sent, stored] : fractions) {
        store->send(DiarizationProgressed{sent}, [&](State& s) { s.diarizationProgress = stored; });
    }
    // The title can't be edited while a run is being processed, and the reset after it is refused
    // as well, with the status given as the reason.
    store->send(MeetingTitleChanged{"x"});
    store->send(ResetRecordingSetup{});
    EXPECT_EQ(last("recording.setup.skipped")->value("reason"), "status_diarizing");
    // The status is diarizing and no step has failed, so there is nothing to retry. The press
    // leaves the state alone and is only logged.
    store->send(RetryTranscription{});
    EXPECT_EQ(last("retry_transcription.skipped")->value("reason"), "not_retryable");
}

} // namespace recordingflow
} // namespace
} // namespace sorvel::meetings
