/*
 * Drives the recorder end to end against a sound server the fixture starts: a session through its
 * states, a recorder process killed midway and rescued, the application list, and the permission
 * answers. LiveSessionTests takes the server as its parameter, so each of its cases runs once per
 * entry of PulseAudioFixture::servers, with its own home, recordings folder and registry. The
 * cases wait on real time and real processes, so they check bounds and conditions, not exact
 * durations. The last test builds its own fixture, as it needs other server options.
 */
#include "AudioFiles.h"
#include "RecorderDoubles.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelRecorder/NativeCaptureCoordinator.h"
#include "SorvelRecorder/NativeRecorderPermissionService.h"
#include "SorvelRecorder/RecordableApplicationsClient.h"
#include "SorvelRecorder/RecordingFileDeletionService.h"
#include "SorvelRecorder/RecordingRescue.h"
#include "SorvelRecorder/SessionRecorder.h"
#include "TaskResult.h"
#include "support/BuildTree.h"
#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace sorvel::recorder {
namespace {

using Name = RecordingSessionState::Name;
using sorvel::test::ChildProcess;
using sorvel::test::PulseAudioFixture;
using sorvel::test::Tone;

// What ffprobe, an outside reader, says the file lasts.
double probedSeconds(const QString& file) {
    const QByteArray out =
        ChildProcess::run(QStringLiteral("ffprobe"),
                          {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
    bool ok = false;
    const double seconds = out.trimmed().toDouble(&ok);
    if (!ok) throw std::runtime_error("ffprobe said " + out.toStdString());
    return seconds;
}

// Every case runs against PulseAudio and against PipeWire's PulseAudio server.
class LiveSessionTests : public sorvel::test::HomeTest,
                         public ::testing::WithParamInterface<PulseAudioFixture::Server> {
protected:
    PulseAudioFixture pulse{PulseAudioFixture::on(GetParam())};
    // The order of these members matters: home belongs to the base and is ready before them, root
    // is built from it, and the registry is built from root.
    QString root = home.path() + QStringLiteral("/Recordings");
    RecordingFileRegistry registry{root};

    // A tone for the microphone and a program playing into the sink for the system audio.
    std::unique_ptr<ChildProcess> playMeeting() {
        const QString wav = home.path() + QStringLiteral("/meeting.wav");
        Tone{880, 20, 48000, 2, 0.4}.writeWav(wav);
        pulse.feedTone(Tone{440, 1, 48000, 1, 0.4}, true);
        // The caller owns the player and must keep it for as long as the sound is needed. The
        // tests hold it in a local declared before the recording starts.
        return pulse.play(wav);
    }
};

TEST_P(LiveSessionTests, sessionFilePassesEveryStateWithTheRealCapture) {
    const auto meeting = playMeeting();
    // Declared before the recorder, whose callback fills it by reference, so that it outlives the
    // recorder.
    QStringList onDisk;
    const auto diagnostics = diagnostics::DiagnosticsClient::noop();
    SessionRecorder recorder(
        registry, std::make_shared<NativeRecorderPermissionService>(diagnostics),
        std::make_shared<NativeCaptureCoordinator>(),
        [&](const RecordingSessionMetadata& metadata) {
            registry.writeMetadata(metadata);
            // Read back from the registry instead of taken from the argument, so the list shows
            // what a later start of the application would find on disk.
            onDisk << registry.readMetadata(metadata.id).state.rawName();
        },
        diagnostics, &RecordingSessionID::generate, [] { return QDateTime::currentDateTimeUtc(); });

    const RecordingSessionMetadata started = test::await(recorder.start(RecordingAudioSources::preset()));
    sorvel::test::spin(std::chrono::milliseconds(600));
    test::await(recorder.pause());
    sorvel::test::spin(std::chrono::milliseconds(300));
    test::await(recorder.resume());
    sorvel::test::spin(std::chrono::milliseconds(600));
    const RecordingSessionMetadata stopped = test::await(recorder.stop());

    // "recording" stands twice because resuming stores that state again. Comparing the whole list
    // also catches a state stored twice or out of turn.
    EXPECT_EQ(onDisk, (QStringList{"preparing", "recording", "paused", "recording", "stopping", "stopped"}));
    EXPECT_GT(stopped.accumulatedPausedDuration, 0);
    const RecordingSessionPaths paths = registry.paths(started.id);
    // The exact listing, sorted by name, also proves that no temporary file stays behind after the
    // stop.
    EXPECT_EQ(QDir(paths.directoryURL).entryList(QDir::Files, QDir::Name),
              (QStringList{"microphone.caf", "mixed-whisper.m4a", "session.json", "system.m4a"}));
    // The two stretches of 600 ms around the pause make 1.2 s of recording. The bound leaves 0.3 s
    // of that for what the capture loses at its edges.
    EXPECT_GT(probedSeconds(*paths.url(RecordingTrackKind::mixed)), 0.9);
    EXPECT_TRUE(registry.recoverUnfinishedSessions().empty());
}

TEST_P(LiveSessionTests, aKilledRecordingIsListedRescuedAndDeleted) {
    const auto meeting = playMeeting();
    const RecordingSessionID id = RecordingSessionID::generate();
    // The probe gets this test's root and identifier, so the registry here finds the very session
    // that the other process writes.
    ChildProcess probe(sorvel::test::buildDirectory() + QStringLiteral("/tests/SorvelRecorderProbe"),
                       {root, id.rawValue});
    probe.start();
    ASSERT_TRUE(
        sorvel::test::waitUntil([&] { return probe.process().canReadLine(); }, std::chrono::seconds(10)))
        << probe.process().readAllStandardError().toStdString();
    // canReadLine holds only once a whole line is there, so this read cannot return half a word.
    ASSERT_EQ(probe.process().readLine().trimmed(), QByteArray("recording"));
    // Killed once both tracks hold more than the rescue's least on disk, as they are read after
    // the kill: a fixed 2.5 s left the microphone's under a second on a machine under stress.
    const RecordingSessionPaths written = registry.paths(id);
    const auto held = [&](RecordingTrackKind kind) { return sorvel::test::heldOnDisk(written, kind); };
    ASSERT_TRUE(sorvel::test::waitUntil(
        [&] {
            // The shorter track decides, since both must reach the rescue's least. The extra 0.5 s
            // is slack for the check on both durations further down.
            return std::min(held(RecordingTrackKind::microphone), held(RecordingTrackKind::system)) >=
                   RecordingRescue::leastSeconds + 0.5;
        },
        std::chrono::seconds(60)))
        << "microphone " << held(RecordingTrackKind::microphone) << " s, system " << held(RecordingTrackKind::system)
        << " s";
    ::kill(pid_t(probe.pid()), SIGKILL);
    // SIGKILL cannot be caught, so the probe gets no chance to close its session. Waiting for its
    // exit also ensures that it no longer writes the files while they are read below.
    ASSERT_TRUE(probe.process().waitForFinished(5000));

    // Another session that must survive the deletion untouched.
    RecordingSessionMetadata other = RecordingFileRegistry::metadata({QStringLiteral("other")}, Name::stopped,
                                                                     QDateTime::currentDateTimeUtc());
    registry.writeMetadata(other);
    // An empty file will do here: only its existence is checked after the deletion.
    QFile mixedOfOther(*registry.paths(other.id).url(RecordingTrackKind::mixed));
    ASSERT_TRUE(mixedOfOther.open(QIODevice::WriteOnly));
    mixedOfOther.close();

    // Two sessions are on disk by now. The other one is stopped, so only the killed one may come
    // back as unfinished, still in the last state it stored.
    const auto unfinished = registry.recoverUnfinishedSessions();
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0].id, id);
    EXPECT_EQ(unfinished[0].state, RecordingSessionState(Name::recording));

    const RecordingSessionPaths paths = registry.paths(id);
    const QString mixed = *paths.url(RecordingTrackKind::mixed);
    // With no mix present beforehand, the one measured below can only come from the rescue.
    EXPECT_FALSE(QFile::exists(mixed));
    const RecordingRescue::Outcome outcome = test::await(RecordingRescue(registry).rescue(id));
    EXPECT_EQ(outcome.kind, RecordingRescue::Outcome::Kind::rebuilt);
    EXPECT_EQ(outcome.from, (std::vector{RecordingTrackKind::microphone, RecordingTrackKind::system}));
    const double microphone = *AudioFileDuration::seconds(*paths.url(RecordingTrackKind::microphone));
    const double system = *AudioFileDuration::seconds(*paths.url(RecordingTrackKind::system));
    EXPECT_GE(std::min(microphone, system), RecordingRescue::leastSeconds);
    // The longer track sets the length: with 2.0 s of microphone and 2.4 s of system audio the mix
    // must last 2.4 s, give or take 0.1 s, so the shorter track does not cut it.
    EXPECT_NEAR(probedSeconds(mixed), std::max(microphone, system), 0.1);
    // A second rescue meets the mix the first one made and reports it as found, so repeating a
    // rescue does not rebuild it.
    EXPECT_EQ(test::await(RecordingRescue(registry).rescue(id)).kind, RecordingRescue::Outcome::Kind::found);

    const RecordingFileDeletionService deletion(registry);
    for (const auto& [kind, url] : paths.trackURLs)
        EXPECT_TRUE(isSuccessful(deletion.deleteRecordingFile(url))) << url.toStdString();
    // Deleting the audio leaves the session's metadata in place, so the session itself is still
    // known afterwards.
    EXPECT_EQ(QDir(paths.directoryURL).entryList(QDir::Files), QStringList{"session.json"});
    EXPECT_TRUE(QFile::exists(mixedOfOther.fileName()));
    EXPECT_TRUE(QFile::exists(registry.paths(other.id).metadataURL));
}

TEST_P(LiveSessionTests, recordableApplicationsFollowAPlayer) {
    // Asks the live client anew on every call, so that waitUntil can see the list change. An
    // application that is not listed gives nullopt.
    const auto listed = [](const QString& identifier) -> std::optional<RecordableApplication> {
        for (const RecordableApplication& application :
             test::await(RecordableApplicationsClient::live().available()))
            if (application.bundleIdentifier == identifier) return application;
        return std::nullopt;
    };
    const QString wav = home.path() + QStringLiteral("/player.wav");
    Tone{660, 20, 48000, 2, 0.2}.writeWav(wav);
    // The name is padded with spaces on purpose: the entry expected below carries it trimmed, and
    // the application.id as its identifier.
    auto player =
        pulse.play(wav, {}, {"application.id=org.example.Player", "application.name= Example Player "});
    // The client is listed as it connects; it uses audio once its stream runs, a moment later
    // on a busy machine.
    const RecordableApplication playing{QStringLiteral("org.example.Player"), QStringLiteral("Example Player"), true};
    // An empty optional equals no value, so this waits through both steps: first until the player
    // is listed, then until its entry is marked as playing.
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return listed("org.example.Player") == playing; }))
        << testing::PrintToString(listed("org.example.Player").has_value());
    // Never the recorder's own connection.
    for (const RecordableApplication& application :
         test::await(RecordableApplicationsClient::live().available()))
        EXPECT_NE(application.bundleIdentifier, QCoreApplication::applicationFilePath().section('/', -1));
    // Giving up the player takes its client off the server, and the entry must go with it.
    player.reset();
    EXPECT_TRUE(sorvel::test::waitUntil([&] { return !listed("org.example.Player"); }));
    EXPECT_TRUE(test::await(RecordableApplicationsClient::empty().available()).empty());
}

TEST_P(LiveSessionTests, permissionsFollowWhatTheServerCanTell) {
    test::EventCollector events;
    NativeRecorderPermissionService service(events.client());
    EXPECT_EQ(NativeRecorderPermissionService::microphonePermissionStatus(),
              RecorderPermissionStatus::authorized);
    EXPECT_NO_THROW(test::await(service.requireMicrophonePermission()));
    EXPECT_EQ(test::await(service.screenAndSystemAudioPermissionStatus()),
              RecorderPermissionStatus::authorized);
    EXPECT_NO_THROW(test::await(service.requireSystemAudioCapturePermission()));
    // The single entry comes from requiring system audio. The two status queries and the
    // microphone requirement leave no event.
    EXPECT_EQ(events.categories(), QStringList{"permission.screen.preflight"});

    pulse.stop();
    // Emptied so that the list at the end holds only what happens without a server. The service
    // object stays the same, which shows that it asks again instead of keeping its earlier answer.
    events.events->clear();
    EXPECT_EQ(NativeRecorderPermissionService::microphonePermissionStatus(),
              RecorderPermissionStatus::unavailable);
    EXPECT_EQ(test::await(service.screenAndSystemAudioPermissionStatus()),
              RecorderPermissionStatus::unavailable);
    try {
        test::await(service.requireSystemAudioCapturePermission());
        // ADD_FAILURE records the failure without throwing, so the catch below cannot swallow it.
        ADD_FAILURE() << "allowed without a server";
    } catch (const RecorderError& error) {
        EXPECT_EQ(error, RecorderError::Case::systemAudioPermissionDenied);
    }
    // An empty summary would add permission.screen.failed after the preflight, as the table in
    // PermissionTests shows. Without a server the events go straight on to the request.
    EXPECT_EQ(events.categories(), (QStringList{"permission.screen.preflight", "permission.screen.requested",
                                                "permission.screen.denied"}));
}

// The generator's result becomes part of each test name, so it must be unique per server and hold
// only characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Servers, LiveSessionTests, ::testing::ValuesIn(PulseAudioFixture::servers),
                         [](const auto& info) { return PulseAudioFixture::nameOf(info.param); });

TEST(LivePermissionTests, noRealSourceMeansNoMicrophone) {
    PulseAudioFixture::Options options;
    // The server itself runs here, unlike after pulse.stop() above, so the refusal comes from the
    // missing source alone.
    options.pipeSource.reset();
    PulseAudioFixture pulse(options);
    NativeRecorderPermissionService service(diagnostics::DiagnosticsClient::noop());
    EXPECT_EQ(NativeRecorderPermissionService::microphonePermissionStatus(),
              RecorderPermissionStatus::unavailable);
    try {
        test::await(service.requireMicrophonePermission());
        ADD_FAILURE() << "allowed without a source";
    } catch (const RecorderError& error) {
        EXPECT_EQ(error, RecorderError::Case::microphonePermissionDenied);
    }
}

} // namespace
} // namespace sorvel::recorder
