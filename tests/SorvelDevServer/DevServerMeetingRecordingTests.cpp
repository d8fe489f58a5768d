// The meetings recording flow end to end with real parts: a private sound server whose
// microphone speaks one voice while a helper process plays the other into the speakers, the
// application's recorder, the meeting model in the real transcription worker, speaker
// separation with the test models, and the development server for the account, the models, the
// draft and the import. What the server kept is read from its saved state.
#include "DevServerTest.h"
#include "SorvelMeetings/APIClientMeetingBackend.h"
#include "SorvelMeetings/MeetingLocalDiarizerClient.h"
#include "SorvelMeetings/MeetingRecordingFeature.h"
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelMeetings/Store/Store.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelRecorder/SessionRecorder.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/MeetingRecordingTranscriptionGate.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SpeakerFixture.h"
#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"
#include "support/RunTask.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>

namespace sorvel::test {
namespace {

using namespace meetings;
using namespace meetings::MeetingRecordingActions;
using Status = MeetingRecordingStatus;
using Scope = recorder::RecordingAudioSources::SystemAudioScope;
using std::chrono::seconds;

// The helper process's stream, as a desktop player names itself.
const QString helperApplication = QStringLiteral("org.example.Meet");
// What another program plays meanwhile: a pure tone no voice holds.
constexpr double strangerFrequency = 1000;

// A track as mono 48 kHz samples, decoded by ffmpeg.
std::vector<float> decodedSamples(const QString& track) {
    // The output is raw samples with no header, on standard output. Whatever the track's own
    // format, it is brought to the 48000 Hz that strength() has built into its formula.
    const QByteArray pcm = ChildProcess::run(
        QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), track,
                                   QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                                   QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("s16le"),
                                   QStringLiteral("-")},
        seconds(30));
    // Each sample takes two bytes. The cast below reads them in place, which needs a little-endian
    // machine because the output is s16le.
    std::vector<float> samples(size_t(pcm.size() / 2));
    const auto* values = reinterpret_cast<const int16_t*>(pcm.constData());
    // Scales to the range from -1 up to just below 1: 16384 becomes 0.5 and -32768 becomes -1.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(values[i]) / 32768.f;
    return samples;
}

// The level of a signal as the root of its mean square: samples 0.5 and -0.5 average 0.25 squared
// and give 0.5. An empty track counts as silence, not as a division by zero.
double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float value : samples) sum += double(value) * value;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// The amplitude of one frequency over the whole signal (Goertzel).
double strength(const std::vector<float>& samples, double frequency) {
    // The coefficient fixes the frequency listened for: for 1000 Hz the step per sample is 7.5
    // degrees, giving about 1.983.
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / 48000);
    double previous = 0;
    double beforePrevious = 0;
    // Two remembered values are enough to gather the whole signal's share of that frequency, with
    // no table of sines.
    for (float value : samples) {
        const double current = value + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    // A steady tone of amplitude A over N samples has the magnitude A·N/2, so doubling and
    // dividing by N gives A back: a tone of 0.4 measures about 0.4, and about half that if it
    // sounds for half the time.
    const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // Rounding can leave the power slightly below zero, and the root of that would not be a
    // number.
    return samples.empty() ? 0 : 2 * std::sqrt(std::max(0.0, power)) / double(samples.size());
}

// Assembles the recording flow from live parts and keeps what a test inspects afterwards: the
// session's id, the recordings registry, and the diagnostics the flow reported. A test calls
// prepareAndPlay() first, then recordAFewSecondsToTheEnd().
class DevServerMeetingRecordingTest : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        auto defaults = UserDefaults::standard();
        // Both model manifests are redirected to the development server. This is written out
        // before the transcriber and the feature are built, so that neither looks elsewhere.
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           server.whisperManifestURL().toString());
        defaults->setValue(QLatin1String(PyannoteMirror::manifestOverrideKey),
                           server.url(QStringLiteral("/models/v2/%1/manifest.json")
                                          .arg(QLatin1String(PyannoteMirror::model)))
                               .toString());
        defaults->sync();

        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        signUpThrough(*wiring, email);

        // One model object is shared by the worker, the gate and the runtime client, so what one
        // of them prepares is what the others find ready.
        meetingModel = std::make_shared<whisper::WhisperLocalTranscriber>(
            whisper::WhisperRuntimeConfiguration::approvedBatch(false),
            whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(seconds(12))));
        proto::BatchTranscriptionRuntime::Dependencies parts;
        parts.helper = proto::TranscriptionHelperClient::live(std::nullopt, {}, 5, {},
                                                              proto::TranscriptionSupervisorClock::live().sleep);
        parts.trace = [](const QString&) {};
        parts.slowPreparation = [](double) {};
        parts.preparationReport = [](const proto::ModelPreparationReport&) {};
        // The random-weight model would detect any language.
        parts.language = [] { return std::optional<QString>(QStringLiteral("ru")); };
        worker = std::make_unique<proto::BatchTranscriptionRuntime>(*meetingModel, std::move(parts));

        // Cuts twelve seconds from the start of a given turn as plain 48 kHz samples. A turn that
        // does not exist throws from at() instead of giving an empty sound.
        const auto& voices = TwoVoiceRecording::get();
        const auto cut = [&](const QString& name, int turn, const QString& channels) {
            return TwoVoiceRecording::converted(
                name, {QStringLiteral("-ss"), QString::number(voices.turns.at(turn).start), QStringLiteral("-t"),
                       QStringLiteral("12"), QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-ac"),
                       channels, QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
        };
        // Turn 1 becomes the user's voice, in mono for the microphone; turn 0 becomes the other
        // side's, in stereo for the speakers.
        userVoice = cut(QStringLiteral("recording-flow-user.wav"), 1, QStringLiteral("1"));
        otherVoice = cut(QStringLiteral("recording-flow-other.wav"), 0, QStringLiteral("2"));
    }
    void TearDown() override {
        // The store goes first. Its feature holds a bare pointer to the worker, and its
        // diagnostics write to the log members, which are declared after the store and would
        // otherwise be destroyed before it.
        store.reset();
        // The worker is missing when SetUp() stopped early. Otherwise its shutdown is run to the
        // end here, within 20 seconds.
        if (worker) {
            auto stopping = worker->supervisor().shutdown();
            runTask(std::move(stopping), seconds(20));
        }
    }

    // The recorder, the audio locator and the files client are all given the same registry; that
    // is how a session written by one is found by the others.
    MeetingRecordingFeature feature() {
        auto nativeRecorder =
            std::make_shared<recorder::SessionRecorder>(registry, diagnostics::DiagnosticsClient::noop());
        return MeetingRecordingFeature{
            .recorder = MeetingNativeRecorderClient(nativeRecorder),
            .applications = recorder::RecordableApplicationsClient::live(),
            .transcriptAudio = MeetingTranscriptAudioLocator::live(registry),
            .transcriber = MeetingLocalTranscriberClient([worker = worker.get()](QString path) {
                // A bare pointer, so the worker has to outlive the store that owns this callback.
                return worker->transcribe(std::move(path), std::nullopt, {});
            }),
            .diarizer = MeetingLocalDiarizerClient::live(MeetingDiarizationTuning::defaultTuning(), seconds(90),
                                                         diagnostics::DiagnosticsClient::noop()),
            .transcriptionGate =
                MeetingTranscriptionGateClient(whisper::MeetingRecordingTranscriptionGate(*meetingModel)),
            .transcriptionRuntime = MeetingTranscriptionRuntimeClient(meetingModel),
            .backend = MeetingBackendClient::over(std::make_shared<APIClientMeetingBackend>(wiring->client)),
            .files = MeetingRecordingFilesClient::live(registry),
            .vault = MeetingVaultClient::disabled(),
            .now = [] { return QDateTime::currentDateTimeUtc(); },
            .diagnostics = diagnostics::DiagnosticsClient{[this](auto, const QString& category, const QString&,
                                                                 const diagnostics::DiagnosticsMetadata& metadata) {
                // Events may be reported from more than one thread. One lock covers both
                // additions, so entry i of the two lists belongs to the same event.
                const std::lock_guard lock(logMutex);
                logged.push_back(category);
                loggedMetadata.push_back(metadata);
            }},
        };
    }

    [[nodiscard]] const MeetingRecordingFeature::State& state() const { return store->state(); }

    // The model prepared as the application's start prepares it, then the sound playing.
    void prepareAndPlay(const QStringList& helperProperties = {}) {
        // The store is made here, after SetUp() has filled in everything feature() reads.
        store = std::make_unique<store::Store<MeetingRecordingFeature>>(feature());
        store->send(ApplicationLaunched{});
        // Preparing ends on failure too, so readiness is a separate check, and its message carries
        // the flow's own error.
        ASSERT_TRUE(waitUntil([&] { return !state().isPreparingRuntime; }, seconds(60)));
        ASSERT_TRUE(state().runtimeReadiness && state().runtimeReadiness->state.isReady())
            << (state().error ? state().error->errorDescription().toStdString() : "not ready");
        pulse.feedFile(userVoice, true);
        // Kept in a member so that the playing process is not dropped when this method returns.
        helper = pulse.play(otherVoice, {}, helperProperties);
    }

    // Start, a few seconds of the meeting, stop, and the run to its end.
    void recordAFewSecondsToTheEnd() {
        store->send(Start{});
        // Leaving the check can mean recording or failure; the next line tells them apart and
        // prints the reason.
        ASSERT_TRUE(waitUntil([&] { return state().status != Status::checkingTranscriptionRuntime; }, seconds(20)));
        ASSERT_EQ(state().status, Status::recording)
            << (state().error ? state().error->errorDescription().toStdString() : "");
        // Noted while the recording is active, because the checks after the stop need it for the
        // draft's key and for the files.
        sessionID = state().activeRecording->id.rawValue;
        // spin() keeps the event loop running during these five seconds; a plain sleep would hold
        // up the store and whatever else this thread serves.
        spin(std::chrono::milliseconds(5000));
        store->send(Stop{});
        // Failure also ends the wait, so a broken run is reported at once and not after three
        // minutes.
        ASSERT_TRUE(waitUntil(
            [&] { return state().status == Status::completed || state().status == Status::failed; }, seconds(180)));
        ASSERT_EQ(state().status, Status::completed)
            << (state().error ? state().error->errorDescription().toStdString() : "")
            << (state().failedStep ? MeetingRecordingFailedSteps::rawValue(*state().failedStep).toStdString() : "");
    }

    // The meetings of this account as the server saved them.
    nlohmann::json savedMeetings() const {
        // Reads the server's file instead of asking over its interface, so the answer does not
        // pass through the client under test. An account missing from the file throws from at()
        // and fails the test.
        QFile file(dataDirectory + QStringLiteral("/state.json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const auto saved = nlohmann::json::parse(file.readAll().toStdString());
        return saved.at("meetings").at(email.toStdString());
    }

    QStringList categories() {
        // Copied under the lock, since events may still be arriving while a test compares them.
        const std::lock_guard lock(logMutex);
        return QStringList(logged.begin(), logged.end());
    }
    std::optional<diagnostics::DiagnosticsMetadata> last(const QString& category) {
        const std::lock_guard lock(logMutex);
        // Searches from the newest event. The index is compared before it is lowered, so three
        // entries are visited as 2, 1, 0 and an empty log is skipped without the unsigned value
        // wrapping round.
        for (size_t i = logged.size(); i-- > 0;)
            if (logged[i] == category) return loggedMetadata[i];
        return std::nullopt;
    }

    const QString email = QStringLiteral("rita@example.ru");
    PulseAudioFixture pulse;
    recorder::RecordingFileRegistry registry{home.path() + QStringLiteral("/Recordings")};
    std::optional<AccountWiring> wiring;
    // Declared before the worker built over it, so it is destroyed after the worker.
    std::shared_ptr<whisper::WhisperLocalTranscriber> meetingModel;
    std::unique_ptr<proto::BatchTranscriptionRuntime> worker;
    std::unique_ptr<store::Store<MeetingRecordingFeature>> store;
    std::unique_ptr<ChildProcess> helper;
    QString userVoice;
    QString otherVoice;
    QString sessionID;
    std::mutex logMutex;
    std::vector<QString> logged;
    std::vector<diagnostics::DiagnosticsMetadata> loggedMetadata;
};

TEST_F(DevServerMeetingRecordingTest, AFewSecondsRecordedReachTheServerAsADiarizedMeeting) {
    prepareAndPlay();
    recordAFewSecondsToTheEnd();
    // A failed ASSERT in a helper leaves just that helper. Without this line the test would go on
    // with a session that never finished.
    if (HasFatalFailure()) return;

    // The draft as the server kept it: one job under the session's idempotency key, from the
    // desktop recording, started and ended at the recording's instants.
    const auto meetings = savedMeetings();
    const std::string key = "desktop-" + sessionID.toStdString();
    ASSERT_EQ(meetings.at("job_by_key").size(), 1u);
    ASSERT_TRUE(meetings.at("job_by_key").contains(key));
    // The key leads to the import id and the import id to the job; the same id is then expected on
    // the meeting.
    const std::string importID = meetings.at("job_by_key").at(key).get<std::string>();
    const auto& job = meetings.at("jobs").at(importID);
    EXPECT_EQ(job.at("source"), "desktop_local_recording");
    EXPECT_TRUE(job.at("name").get<std::string>().starts_with("Встреча ")) << job.dump();
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(job.at("created_at").get<std::string>()), Qt::ISODate)
                    .isValid());
    EXPECT_TRUE(job.contains("ended_at")) << job.dump();
    // A new draft has the status "draft"; the import has moved this job on.
    EXPECT_EQ(job.at("status"), "extracted");

    // The import: the transcript, segments and speakers the flow sent, from local transcription.
    ASSERT_EQ(meetings.at("meetings").size(), 1u);
    // Meetings are stored under ids this test does not know, so the single entry is taken; the
    // size check above makes sure there is one.
    const auto& meeting = meetings.at("meetings").begin().value();
    EXPECT_EQ(meeting.at("import_id"), importID);
    ASSERT_TRUE(state().transcript.has_value());
    // The words cannot be foreseen with a random-weight model, so what the server kept is compared
    // with what the flow holds, not with a fixed text.
    const MeetingTranscriptImportDTO& sent = *state().transcript;
    EXPECT_EQ(meeting.at("transcript"), sent.text.toStdString());
    EXPECT_EQ(meeting.at("metadata").at("source"), "desktop_local_transcription");
    EXPECT_EQ(meeting.at("metadata").at("model"), whisper::WhisperRuntimeConfiguration::approvedDefaultModel().toStdString());
    EXPECT_EQ(meeting.at("metadata").at("segments").get<size_t>(), sent.segments.size());
    ASSERT_TRUE(state().importResponse.has_value());
    EXPECT_EQ(state().importResponse->importJob.id.toStdString(), importID);

    // Two loud voices: the separation found speakers, and the import carries them.
    const auto separated = last(QStringLiteral("diarization.succeeded"));
    ASSERT_TRUE(separated.has_value());
    // Diagnostics values are text. One that is no number converts to 0 and fails the check.
    EXPECT_GT(separated->value(QStringLiteral("speaker_segment_count")).toInt(), 0);
    // The model may also hear no words at all. The speaker checks apply when there is text; then
    // every segment must have been given a speaker.
    if (!sent.text.isEmpty()) {
        EXPECT_FALSE(meeting.at("speakers").empty()) << meeting.dump();
        for (const auto& segment : sent.segments) EXPECT_TRUE(segment.speakerID.has_value());
    }

    // The flow's own events, in order; nothing of a title or a transcript among them.
    EXPECT_EQ(categories(),
              (QStringList{"runtime.prepare.started", "runtime.prepare.succeeded", "recording.start.requested",
                           "recorder.start.started", "recorder.start.succeeded", "recording.stop.requested",
                           "recorder.stop.started", "recorder.stop.succeeded", "draft.create.started",
                           "draft.create.succeeded", "audio.resolve.started", "audio.resolve.succeeded",
                           "transcription.started", "transcription.succeeded", "diarization.started",
                           "diarization.succeeded", "diarization.mapped", "vault.meeting_note.handled",
                           "import.started", "import.succeeded"}));
    // Session and import ids in the events match the server's record, so a log can be traced to
    // its recording and meeting.
    EXPECT_EQ(last(QStringLiteral("draft.create.succeeded"))->value(QStringLiteral("import_id")),
              QString::fromStdString(importID));
    EXPECT_EQ(last(QStringLiteral("recorder.start.succeeded"))->value(QStringLiteral("session_id")), sessionID);
    EXPECT_EQ(last(QStringLiteral("import.started"))->value(QStringLiteral("segment_count")),
              QString::number(sent.segments.size()));

    // The player finds the meeting's audio in the session's folder.
    const auto audio = MeetingTranscriptAudioLocator::live(registry).audioURL(QString::fromStdString(importID));
    // The lookup is by import id while the folder bears the session's id, so the flow must have
    // left the link between them in the registry.
    ASSERT_TRUE(audio.has_value());
    EXPECT_TRUE(audio->contains(sessionID)) << audio->toStdString();
    EXPECT_TRUE(QFileInfo(*audio).size() > 0);
}

TEST_F(DevServerMeetingRecordingTest, TheHelperProcessAloneCanBeTheMeetingsSound) {
    // The stream carries an application id, and that same id is expected as the identifier in the
    // list of recordable applications.
    prepareAndPlay({QStringLiteral("application.id=") + helperApplication});
    // Another program plays too; it is not the meeting.
    const QString tone = home.path() + QStringLiteral("/radio.wav");
    Tone{strangerFrequency, 30, 48000, 2, 0.4}.writeWav(tone);
    // Held until the end of the test, so that the tone is there to be caught while the recording
    // runs.
    const auto stranger = pulse.play(tone, {}, {QStringLiteral("application.id=org.example.Radio")});

    // Asked again, as the picker does, until the helper's stream has reached the server.
    store->send(ApplicationSourceRequested{});
    // The condition also acts: when a finished list lacks the helper it sends a new request. While
    // one is loading it just waits, so requests do not pile up.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (state().isLoadingApplications) return false;
            const auto& apps = state().recordableApplications;
            if (std::any_of(apps.begin(), apps.end(),
                            [](const auto& app) { return app.bundleIdentifier == helperApplication; }))
                return true;
            store->send(RecordableApplicationsRequested{});
            return false;
        },
        seconds(10)))
        << "the helper process was not listed";
    EXPECT_TRUE(state().wantsApplicationSource);
    store->send(AudioSourcesChanged{{true, Scope::application(helperApplication)}});
    // Checked before recording, as a choice that was not taken would let the other program's sound
    // in.
    ASSERT_EQ(state().audioSources.systemAudio, Scope::application(helperApplication));

    recordAFewSecondsToTheEnd();
    if (HasFatalFailure()) return;

    // The meeting's side holds the helper's voice and nothing of the other program.
    const auto metadata = registry.readMetadata(recorder::RecordingSessionID{sessionID});
    // The metadata is read back through the registry by session id, not from the store, so it
    // shows what the recorder left behind.
    EXPECT_EQ(metadata.state.rawName(), "stopped");
    const auto tracks = MeetingRecordingFilesClient::live(registry).separateTrackURLs(metadata);
    ASSERT_TRUE(tracks.has_value());
    const auto system = decodedSamples(tracks->second);
    // Needed beside the next check: a silent track would hold no stranger's tone either, and would
    // pass it.
    EXPECT_GT(rms(system), 0.01);
    // The bound is a twentieth of the 0.4 the tone is played with. It is not zero because speech
    // may touch 1000 Hz for moments.
    EXPECT_LT(strength(system, strangerFrequency), 0.02);
    // The same measure hears the tone where it was played alone.
    EXPECT_GT(strength(decodedSamples(tone), strangerFrequency), 0.3);
    // The session reached the server.
    const auto meetings = savedMeetings();
    EXPECT_TRUE(meetings.at("job_by_key").contains("desktop-" + sessionID.toStdString()));
    EXPECT_EQ(meetings.at("meetings").size(), 1u);
    EXPECT_TRUE(categories().contains(QStringLiteral("import.succeeded")));
}

// The draft and the transcription-error report as the recording flow sends them, on the
// development server: the session's key keeps one job, and the report marks it.
class DevServerMeetingRoutesTest : public DevServerTest {
protected:
    // These tests need no sound and no models, just a signed-up account and the meeting backend.
    void SetUp() override {
        DevServerTest::SetUp();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        signUpThrough(*wiring, QStringLiteral("oleg@example.ru"));
        backend = MeetingBackendClient::over(std::make_shared<APIClientMeetingBackend>(wiring->client));
    }

    std::optional<AccountWiring> wiring;
    MeetingBackendClient backend;
};

TEST_F(DevServerMeetingRoutesTest, ASessionKeepsOneDraftAndAFailedTranscriptionMarksIt) {
    recorder::RecordingSessionMetadata session;
    // A fixed id makes the draft's key the same each time it is derived, which the repeated
    // request below relies on.
    session.id = recorder::RecordingSessionID{QStringLiteral("2F6A0C1E-5B7D-4C3A-9E21-7A0B1C2D3E4F")};
    session.state = recorder::RecordingSessionState::Name::stopped;
    session.startedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 7), QTimeZone::utc());
    // The 65 seconds between start and stop are the same length that the failure reports below
    // give.
    session.stoppedAt = session.startedAt.addSecs(65);
    const auto request = MeetingDraftRequest::fromRecording(session, QStringLiteral("Планёрка"), std::nullopt);

    const MeetingDraftResponse first = api::test::await(backend.createDraft(request));
    EXPECT_EQ(first.importJob.status, "draft");
    // Sent again (a retry after a lost answer): the same job.
    const MeetingDraftResponse again = api::test::await(backend.createDraft(request));
    // Equal ids show that the key found the existing job; a second job would have received an id
    // of its own.
    EXPECT_EQ(again.importJob.id, first.importJob.id);
    EXPECT_EQ(again.importJob.name, "Планёрка");

    const auto failure = MeetingRecordingError::unexpected(QStringLiteral("Модель не ответила."));
    // The report is addressed by the draft's import id. It turns the same job from "draft" to
    // "error" and names the stage that failed, without making a new one.
    const MeetingDraftResponse marked = api::test::await(
        backend.reportTranscriptionError(first.importID(), MeetingTranscriptionErrorRequest::fromFailure(failure, 65)));
    EXPECT_EQ(marked.importJob.id, first.importJob.id);
    EXPECT_EQ(marked.importJob.status, "error");
    EXPECT_EQ(marked.importJob.stage, "transcribing");

    // An import the server does not have: its 404, not a marked job.
    const auto unknown = api::test::apiFailure(backend.reportTranscriptionError(
        MeetingImportID{QStringLiteral("imp-404")}, MeetingTranscriptionErrorRequest::fromFailure(failure, 65)));
    // The value is empty if the report was accepted, so this must hold before the status code is
    // read.
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->statusCode(), 404);
}

} // namespace
} // namespace sorvel::test
