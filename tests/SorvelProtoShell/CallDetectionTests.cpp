// Call detection over a private sound server: the conference client's streams as real pacat
// children tagged with a test program name (SORVEL_CALL_APP), a stream of our own started paused,
// its desktop entry in a temporary data folder, and the detector's look, countdown and grace
// period on a manual clock over the root state's recording commands.

#include "../SorvelProtoRecord/ScriptedRecorder.h"
#include "Calls/AudioProcesses.h"
#include "Services/CallApps.h"
#include "Calls/CallAutoRecord.h"
#include "Calls/CallRecording.h"
#include "Library/Library.h"
#include "Notes/NotesState.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/StreamWatch.h"
#include "Recording/RecordingHooks.h"
#include "Recording/RecordingSetup.h"
#include "Recording/RecordingState.h"
#include "Services/Preferences.h"
#include "RootState/AppState.h"
#include "ShellFixture.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"
#include "support/ReservedEnvironment.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pulse/stream.h>

using namespace sorvel;
using namespace sorvel::proto;
using platform::AudioStream;
using platform::PulseContext;
using platform::StreamWatch;

namespace {

// Set and put back by every detection test while the sound server's client threads run.
const sorvel::test::ReservedEnvironment callClient{"SORVEL_CALL_APP", "XDG_DATA_DIRS"};

// Plays streams under the client's program name on a private sound server and checks that they
// count as a call, and that the detector turns a call into an offer, a recording and a stop.
// Stream changes arrive asynchronously, so tests wait on busy(), sees() or the watch's snapshot
// before they assert on it or call look(). CallDetectionTest holds the environment, the server and
// the watch; CallAutoRecordTest adds a manual clock and a World whose callbacks drive the real
// recording state or write to lists. The last suite repeats the basic check for each server
// program the fixture lists.
QCoro::Task<bool> screenAccess() {
    co_return true;
}

// The same string goes into SORVEL_CALL_APP and into the streams' binary property; a stream
// matches only while the two are equal. Tests append "-helper" to it for a near miss.
const QString callApp = QStringLiteral("sorvel-test-call");

// A playback stream of this process that carries the client's program name and starts paused.
class PausedStream {
public:
    // libpulse objects are not thread-safe, so the stream is created and connected with the
    // context's lock held. Connecting finishes later, which is why the test waits for the stream
    // to show up in the watch.
    PausedStream(std::shared_ptr<PulseContext> pulse, const QString& binary)
        : m_pulse(std::move(pulse)) {
        const PulseContext::Lock lock(*m_pulse);
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, "application.process.binary", binary.toUtf8().constData());
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
        m_stream = pa_stream_new_with_proplist(m_pulse->context(), "paused call", &spec, nullptr, properties);
        // The stream took its own copy of the properties, so this list is freed here.
        pa_proplist_free(properties);
        // Corked means the server knows the stream but does not play it. No samples are ever
        // written by this class, so the corked state is all that resume() changes.
        pa_stream_connect_playback(m_stream, nullptr, nullptr, PA_STREAM_START_CORKED, nullptr, nullptr);
    }
    // Disconnect comes before the last unref, both under the lock. The lock is released at the end
    // of the body, before m_pulse lets go of the context.
    ~PausedStream() {
        const PulseContext::Lock lock(*m_pulse);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    void resume() {
        const PulseContext::Lock lock(*m_pulse);
        // The returned operation is a reference we own; dropping it does not cancel the request.
        // Null means the request was not made, and then there is nothing to release. The change
        // reaches the watch later, so the caller has to wait for it.
        if (pa_operation* operation = pa_stream_cork(m_stream, 0, nullptr, nullptr)) pa_operation_unref(operation);
    }

private:
    std::shared_ptr<PulseContext> m_pulse;
    pa_stream* m_stream = nullptr;
};

class CallDetectionTest : public test::ShellTest {
protected:
    CallDetectionTest() {
        environment.set("SORVEL_CALL_APP", callApp.toStdString());
        // Points the system data folders at a temporary one, so a client really installed on the
        // machine cannot be found.
        environment.set("XDG_DATA_DIRS", (systemData.path() + QStringLiteral("/share")).toStdString());
        // Sixty seconds of real time outlast a test, so a stream ends only when the test ends it.
        // The manual clock may jump ten minutes meanwhile without using up the tone.
        sorvel::test::Tone{.seconds = 60, .channels = 2}.writeWav(wav);
    }

    // The returned object owns the player process: keep it for as long as the call should last,
    // and reset it to end the call.
    std::unique_ptr<test::ChildProcess> play(const QString& binary) const {
        return pulse.play(wav, {}, {QStringLiteral("application.process.binary=") + binary});
    }
    bool busy() { return AudioProcesses::busy(CallApps::telemost, watch); }
    // Until the watch's snapshot holds a stream of that program.
    bool sees(const QString& binary) {
        // Gives false when the wait times out. Without this wait, a following check that busy() is
        // false could pass merely because the stream had not arrived yet.
        return test::waitUntil([&] {
            for (const AudioStream& stream : watch.streams())
                if (stream.binary == binary) return true;
            return false;
        });
    }

    // A desktop entry in a data folder's applications/.
    static void writeEntry(const QString& folder, const QString& name, const QString& body) {
        QDir().mkpath(folder + QStringLiteral("/applications"));
        QFile file(folder + QStringLiteral("/applications/") + name);
        // A fatal assertion needs a function that returns void, and it leaves only this function;
        // the calling test goes on. The file is closed by its destructor, so the entry is complete
        // on return.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body.toUtf8());
    }
    // Writes the entry to the user's data folder, read from the environment at the time of the
    // call. The entry names the icon's path, but the image itself is not created here.
    void install() {
        writeEntry(qEnvironmentVariable("XDG_DATA_HOME"), QStringLiteral("telemost.desktop"),
                   QStringLiteral("[Desktop Entry]\nType=Application\nName=Телемост\nExec=/opt/telemost/") +
                       callApp + QStringLiteral(" %U\nIcon=") + icon + QStringLiteral("\n"));
    }

    // Order matters here: wav and icon are built from pulse.folder(), and the watch comes last, so
    // it is made after the server fixture and destroyed before it.
    test::ScopedEnvironment environment;
    QTemporaryDir systemData;
    test::PulseAudioFixture pulse;
    const QString wav = pulse.folder() + QStringLiteral("/call.wav");
    const QString icon = pulse.folder() + QStringLiteral("/telemost.png");
    StreamWatch watch;
};

TEST_F(CallDetectionTest, OnlyARunningStreamOfTheClientIsACall) {
    EXPECT_FALSE(busy()) << "no stream";

    // A program whose name only begins with the client's is another program.
    const auto other = play(callApp + QStringLiteral("-helper"));
    // Proves that the helper's stream is in the snapshot, so the false answer below comes from
    // comparing names and not from an empty list.
    ASSERT_TRUE(sees(callApp + QStringLiteral("-helper")));
    EXPECT_FALSE(busy());

    auto playing = play(callApp);
    ASSERT_TRUE(test::waitUntil([&] { return busy(); })) << "a playing stream";
    // The client gone: the next event of the server takes its stream away.
    playing.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !busy(); }));

    // A stream that holds the sink paused is no call until it plays.
    PausedStream paused(PulseContext::shared(), callApp);
    // Waits for the stream together with its corked flag. Once both are in the snapshot, busy()
    // has the stream before it and must still say no.
    ASSERT_TRUE(test::waitUntil([&] {
        for (const AudioStream& stream : watch.streams())
            if (stream.binary == callApp && stream.corked) return true;
        return false;
    }));
    EXPECT_FALSE(busy());
    paused.resume();
    EXPECT_TRUE(test::waitUntil([&] { return busy(); })) << "resumed";
}

TEST_F(CallDetectionTest, ARecordingStreamOfTheClientIsACallAndWithoutAKnownClientNothingIs) {
    // pacat records into /dev/null, so the client has an input stream and no output stream.
    test::ChildProcess recording(QStringLiteral("pacat"),
                                 {QStringLiteral("--record"), QStringLiteral("--property=application.process.binary=") + callApp,
                                  QStringLiteral("/dev/null")});
    recording.start();
    ASSERT_TRUE(test::waitUntil([&] { return busy(); }));
    ASSERT_TRUE(sees(callApp));
    // Keeps one list in a local, so that begin() and end() below belong to the same container.
    const auto streams = watch.streams();
    EXPECT_TRUE(std::any_of(streams.begin(), streams.end(), [](const AudioStream& stream) {
        return stream.binary == callApp && stream.direction == AudioStream::Direction::recording;
    }));

    // The identity table knows no client: the detector stays dormant whatever plays.
    environment.unset("SORVEL_CALL_APP");
    // pacat is still recording, so the false answer that follows is due to the empty table and not
    // to a missing stream. It also shows that the variable is read again on each lookup.
    EXPECT_TRUE(CallApps::of(CallApps::telemost).isEmpty());
    EXPECT_FALSE(busy());
}

TEST_F(CallDetectionTest, TheApplicationIsInstalledWhenADesktopEntryStartsTheClient) {
    const QString system = systemData.path() + QStringLiteral("/share");
    EXPECT_FALSE(CallRecording::installed());
    EXPECT_TRUE(CallRecording::icon().isNull());

    // An entry of a program whose name only begins with the client's.
    writeEntry(system, QStringLiteral("other.desktop"),
               QStringLiteral("[Desktop Entry]\nExec=") + callApp + QStringLiteral("-helper\n"));
    EXPECT_FALSE(CallRecording::installed());

    // The icon must be a readable image, since icon() is expected to return something that is not
    // null.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(icon));
    // This Exec line is hard on purpose: env with an assignment stands before the program, the
    // path is quoted and %U follows. The second group has its own Exec=other, which must not
    // replace the one of the main group.
    writeEntry(system, QStringLiteral("telemost.desktop"),
               QStringLiteral("[Desktop Entry]\nName=Телемост\nExec=env LANG=ru_RU.UTF-8 \"/opt/telemost/") + callApp +
                   QStringLiteral("\" %U\nIcon=") + icon + QStringLiteral("\n[Desktop Action New]\nExec=other\n"));
    ASSERT_TRUE(CallRecording::installed()) << "found afresh, not cached";
    // The path shows that the entry was taken from the system folder, before the user's folder
    // gets one of the same file name.
    EXPECT_EQ(CallRecording::appEntry()->path, system + QStringLiteral("/applications/telemost.desktop"));
    EXPECT_FALSE(CallRecording::icon().isNull());

    // The user's own entry of the same id, hidden, removes the system's.
    writeEntry(qEnvironmentVariable("XDG_DATA_HOME"), QStringLiteral("telemost.desktop"),
               QStringLiteral("[Desktop Entry]\nHidden=true\n"));
    EXPECT_FALSE(CallRecording::installed());
}

// The detector on the manual clock, over the real stream watch and the root state's commands.
class CallAutoRecordTest : public CallDetectionTest {
protected:
    CallAutoRecordTest() {
        // The hooks are shared by the whole process, so they are cleared before this test sets its
        // own, and the destructor clears them again for the next test.
        library.hideIntroduction();
        state.useRecorder(recorderFront, setup);
        RecordingHooks::shared() = {};
        // The replacement runs the given start coroutine directly and turns its bool into an
        // outcome: true becomes started, false becomes failed.
        RecordingHooks::shared().startWorker =
            [](std::function<QCoro::Task<bool>()> start) -> QCoro::Task<BatchRecordingStartOutcome> {
            auto starting = start();
            const bool started = co_await starting;
            co_return BatchRecordingStartOutcome{started ? BatchRecordingStartOutcome::Case::started
                                                         : BatchRecordingStartOutcome::Case::failed,
                                                 std::nullopt};
        };
        install();
    }
    ~CallAutoRecordTest() override { RecordingHooks::shared() = {}; }

    // The callbacks capture this, so the detector must not outlive the fixture. Recording goes to
    // the real state, while notices and widget calls are only written down in order.
    CallAutoRecord::World world() {
        CallAutoRecord::World world;
        world.busy = [this] { return busy(); };
        world.isRecording = [this] { return recording.isRecording(); };
        // The detector is dereferenced when the callback runs, not when world() is built. It must
        // therefore not be called from CallAutoRecord's constructor, when the pointer is still
        // empty.
        world.startCallRecording = [this] { CallRecording::start(state, recording, *detector); };
        world.stopRecording = [this] { state.stopRecording(std::nullopt); };
        world.showNotice = [this](const QString& text) { notices.append(text); };
        world.restoreWidget = [this] { widget.append(QStringLiteral("restore")); };
        world.raiseWidget = [this] { widget.append(QStringLiteral("raise")); };
        world.lowerWidget = [this] { widget.append(QStringLiteral("lower")); };
        world.tapSound = [this] { widget.append(QStringLiteral("sound")); };
        return world;
    }
    // Kept out of the constructor so that a test can store the preference before the detector
    // exists.
    void makeDetector() { detector = std::make_unique<CallAutoRecord>(world(), manual.clock()); }
    // Moves the clock in steps of one second and runs the event loop for 20 ms after each, so that
    // a tick is handled before the next one falls due. seconds(5) costs about 100 ms of real time.
    void seconds(int count) {
        for (int i = 0; i < count; ++i) {
            manual.advance(std::chrono::seconds(1));
            test::spin(std::chrono::milliseconds(20));
        }
    }
    // Both conditions are needed: the recording has to be on and the start has to be over, or a
    // later stop could meet a start still in progress.
    bool recordingStarted() {
        return test::waitUntil([&] { return recording.isRecording() && !state.startingRecording(); });
    }

    // The state is built from library, notes and recording, so they are declared before it. The
    // detector is declared after everything its callbacks reach and is destroyed ahead of it.
    Library library{manual.clock()};
    NotesState notes{nullptr};
    RecordingState recording{false};
    AppState state{library, notes, recording, manual.clock()};
    std::shared_ptr<test::Script> script = std::make_shared<test::Script>();
    // The recorder is played by the script, the rescue step returns an empty outcome, and the
    // recordings folder lies under the test's home.
    Recorder recorderFront{
        test::scripted(script),
        [](recorder::RecordingSessionID) -> QCoro::Task<recorder::RecordingRescue::Outcome> {
            co_return recorder::RecordingRescue::Outcome{};
        },
        home.path() + QStringLiteral("/data/Recordings")};
    RecordingSetup setup{recorder::RecordableApplicationsClient::empty(), &screenAccess,
                         [] { return std::optional<QString>(QStringLiteral("Микрофон Тест")); }};
    std::unique_ptr<CallAutoRecord> detector;
    QStringList notices;
    QStringList widget;
};

TEST_F(CallAutoRecordTest, ACallIsOfferedRecordedAfterTheCountdownAndStoppedFiveMinutesAfterItEnds) {
    makeDetector();
    EXPECT_TRUE(detector->autoRecord()) << "on by default";
    auto call = play(callApp);
    ASSERT_TRUE(test::waitUntil([&] { return busy(); }));

    // The first look that finds a call makes the offer and starts the count at 5.
    detector->look();
    EXPECT_TRUE(detector->offering());
    EXPECT_EQ(detector->left(), 5);
    EXPECT_EQ(widget, (QStringList{"restore", "raise", "sound"}));
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · созвон: начался - предлагаю записать через 5 с")));
    detector->look();
    EXPECT_EQ(detector->left(), 5) << "a second tick of the same call offers nothing new";

    // Four ticks take the count from 5 to 1 and nothing is recorded yet; the fifth tick starts the
    // recording.
    seconds(4);
    EXPECT_EQ(detector->left(), 1);
    EXPECT_FALSE(recording.isRecording());
    seconds(1);
    ASSERT_TRUE(recordingStarted());
    EXPECT_FALSE(detector->offering());
    // mine() marks a recording that the detector started itself; only such a recording is stopped
    // when the call ends.
    EXPECT_TRUE(detector->mine());
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · созвон: начинаю запись")));
    EXPECT_TRUE(notices.isEmpty()) << "the client was in a call";

    // The call's sound ends: the grace period starts at the first tick without it.
    call.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !busy(); }));
    // This look finds the call gone and fixes the start of the grace period, T. At T+299 s the
    // recording still runs; at T+302 s the 300 s are over and the next look stops it.
    detector->look();
    manual.advance(std::chrono::seconds(299));
    detector->look();
    EXPECT_TRUE(recording.isRecording());
    manual.advance(std::chrono::seconds(3));
    detector->look();
    EXPECT_EQ(notices, QStringList{QStringLiteral("Созвон закончился - остановил запись")});
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · созвон: закончился - останавливаю запись")));
    // The notice is there at once, but the recorder stops asynchronously, so the state is waited
    // for.
    EXPECT_TRUE(test::waitUntil([&] { return !recording.isRecording(); }));
    EXPECT_FALSE(detector->mine());
}

TEST_F(CallAutoRecordTest, ARecordingStartedByHandIsLeftRunningAndWithoutAutoRecordTheOfferWaits) {
    Preferences::setFlag(CallAutoRecord::preferenceKey, false);
    makeDetector();
    EXPECT_FALSE(detector->autoRecord());
    auto call = play(callApp);
    ASSERT_TRUE(test::waitUntil([&] { return busy(); }));
    detector->look();
    EXPECT_TRUE(detector->offering());
    EXPECT_EQ(detector->left(), 0) << "no ring";
    // Ten seconds is twice the usual countdown, so an automatic start would have shown by now.
    seconds(10);
    EXPECT_FALSE(recording.isRecording()) << "no auto-start";
    EXPECT_TRUE(detector->offering());

    // The user records by hand; the call ends and the offer goes; the recording stays.
    state.recordEverything();
    ASSERT_TRUE(recordingStarted());
    call.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !busy(); }));
    detector->look();
    EXPECT_FALSE(detector->offering());
    // Twice the grace period passes, yet the recording stays, because the detector did not start
    // it.
    manual.advance(std::chrono::seconds(600));
    detector->look();
    EXPECT_TRUE(recording.isRecording());
    EXPECT_TRUE(notices.isEmpty());

    // A new call while that recording runs gets no offer.
    auto again = play(callApp);
    ASSERT_TRUE(test::waitUntil([&] { return busy(); }));
    detector->look();
    EXPECT_FALSE(detector->offering());
}

TEST_F(CallAutoRecordTest, TickingNeverDuringTheCountdownStopsItAndKeepsTheOffer) {
    makeDetector();
    auto call = play(callApp);
    ASSERT_TRUE(test::waitUntil([&] { return busy(); }));
    detector->look();
    seconds(2);
    // Two of the five seconds are gone. The five seconds that pass further down cover the
    // remaining three, so a countdown still running would have started a recording.
    EXPECT_EQ(detector->left(), 3);
    detector->setAutoRecord(false);
    EXPECT_EQ(detector->left(), 0);
    // The fallback passed here is true, so a false answer can only come from the stored value.
    EXPECT_FALSE(Preferences::flag(CallAutoRecord::preferenceKey, true)) << "stored at once";
    seconds(5);
    EXPECT_FALSE(recording.isRecording());
    EXPECT_TRUE(detector->offering());
    // Declining closes the offer for this call only.
    detector->decline();
    EXPECT_FALSE(detector->offering());
    EXPECT_TRUE(journal().contains(QStringLiteral("действие · созвон: запись отменена человеком")));
    // The call is still playing, so this look sees the same declined call and must not offer it
    // again.
    detector->look();
    EXPECT_FALSE(detector->offering());
    // Counted over the whole test: declining lowers the widget once, and neither switching
    // auto-record off nor the later look adds another.
    EXPECT_EQ(widget.count(QStringLiteral("lower")), 1);
}

} // namespace

namespace call_detection_servers {

// The same client streams on both programs that serve PulseAudio clients.
class CallStreamServersTest : public ::testing::TestWithParam<test::PulseAudioFixture::Server> {
protected:
    CallStreamServersTest() {
        environment.set("SORVEL_CALL_APP", callApp.toStdString());
        sorvel::test::Tone{.seconds = 60, .channels = 2}.writeWav(wav);
    }
    bool busy() { return AudioProcesses::busy(CallApps::telemost, watch); }

    test::ScopedEnvironment environment;
    // The server program comes from the test parameter; wav and watch follow because they depend
    // on this server.
    test::PulseAudioFixture pulse{test::PulseAudioFixture::on(GetParam())};
    const QString wav = pulse.folder() + QStringLiteral("/call.wav");
    StreamWatch watch;
};

TEST_P(CallStreamServersTest, APlayingOrRecordingClientIsBusyUntilItEnds) {
    EXPECT_FALSE(busy());
    auto playing = pulse.play(wav, {}, {QStringLiteral("application.process.binary=") + callApp});
    ASSERT_TRUE(test::waitUntil([&] { return busy(); })) << pulse.log().toStdString();
    playing.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !busy(); }));
    // Started only after the playback is seen to be gone, so the busy answer below belongs to the
    // recording stream alone.
    test::ChildProcess recording(QStringLiteral("pacat"),
                                 {QStringLiteral("--record"),
                                  QStringLiteral("--property=application.process.binary=") + callApp,
                                  QStringLiteral("/dev/null")});
    recording.start();
    EXPECT_TRUE(test::waitUntil([&] { return busy(); }));
}

// Makes one run per entry of servers. The names from nameOf must be unique and hold only letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Servers, CallStreamServersTest, ::testing::ValuesIn(test::PulseAudioFixture::servers),
                         [](const auto& info) { return test::PulseAudioFixture::nameOf(info.param); });

} // namespace call_detection_servers
