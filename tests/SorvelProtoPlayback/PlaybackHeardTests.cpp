#include "Playback/Playback.h"
#include "Playback/SoundBoard.h"
#include "SorvelMeetings/MeetingTranscriptAudioPlayer.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/MonitorRecorder.h"
#include "support/OwnProcess.h"
#include "support/PulseAudioFixture.h"
#include "support/SteppedTone.h"
#include "support/TestHome.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using sorvel::meetings::MeetingTranscriptAudioPlayer;
using sorvel::proto::Playback;
using sorvel::proto::PlaybackLifecycleState;
using sorvel::proto::PlaybackPlayerClient;
using sorvel::proto::PlaybackTarget;
using sorvel::test::MonitorRecorder;
using sorvel::test::spin;
using sorvel::test::SteppedTone;
using sorvel::test::waitUntil;
using Clock = std::chrono::steady_clock;

class PlaybackHeardTest : public sorvel::test::HomeTest {
protected:
    // The sound server comes first: Qt connects to it once per process, so each case runs in a
    // process of its own when the run holds others.
    sorvel::test::PulseAudioFixture pulse;
    MonitorRecorder monitor;
    sorvel::test::ManualClock manual;
    Playback playback{
        PlaybackPlayerClient::live(std::make_shared<MeetingTranscriptAudioPlayer>(manual.clock()))};
    SteppedTone tone{.seconds = 40};
    // Another recording, in pitches of its own.
    SteppedTone otherTone{.seconds = 20, .base = 2300, .step = 40};
    QString recording = home.path() + "/recording.m4a";
    QString other = home.path() + "/other.m4a";

    // Sounds asked for are under way before the sound server goes.
    void TearDown() override { sorvel::proto::SoundBoard::shared().waitUntilIdle(); }
    void SetUp() override {
        tone.write(recording);
        ASSERT_TRUE(monitor.waitUntilSteady());
    }
    void openReady(const QString& path, qint64 item = 1) {
        playback.open(PlaybackTarget{item, path, 1});
        EXPECT_EQ(playback.state(), PlaybackLifecycleState::opening(item));
        ASSERT_TRUE(waitUntil([&] { return playback.state() == PlaybackLifecycleState::ready(item); }));
    }
    // Which second of which tone sounded around an instant: the strongest pitch, if any stands out.
    std::optional<std::pair<const SteppedTone*, int>> heard(Clock::time_point at) {
        EXPECT_TRUE(monitor.waitUntilRecorded(at + 40ms));
        const std::vector<float> stretch = monitor.samples(at - 40ms, at + 40ms);
        std::optional<std::pair<const SteppedTone*, int>> best;
        double strongest = 0.05;
        for (const SteppedTone* candidate : {&tone, &otherTone})
            for (int second = 0; second < candidate->seconds; ++second) {
                const double s =
                    MonitorRecorder::strength(stretch.data(), stretch.size(), candidate->frequency(second));
                if (s > strongest) {
                    strongest = s;
                    best = {{candidate, second}};
                }
            }
        return best;
    }
    // Samples the position while audio plays: (when, where), well inside a second of the file.
    void expectHeardAsPositioned(const SteppedTone& expected, int samples) {
        int checked = 0;
        for (int i = 0; i < samples * 4 && checked < samples; ++i) {
            spin(110ms);
            const Clock::time_point at = Clock::now();
            const double position = playback.position();
            const double into = position - std::floor(position);
            if (into < 0.2 || into > 0.8) continue;
            const auto sound = heard(at);
            ASSERT_TRUE(sound) << "silence at position " << position;
            EXPECT_EQ(sound->first, &expected) << "another recording at position " << position;
            EXPECT_EQ(sound->second, int(position)) << "at position " << position;
            ++checked;
        }
        EXPECT_EQ(checked, samples);
    }
};

TEST_F(PlaybackHeardTest, OpensAndPlaysTheSecondItShows) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    openReady(recording);
    EXPECT_NEAR(playback.duration(), 40.0, 0.01);
    playback.toggle();
    EXPECT_TRUE(playback.playing());
    const Clock::time_point started = Clock::now();
    expectHeardAsPositioned(tone, 4);
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_NEAR(playback.position(), elapsed, 0.3);
}

TEST_F(PlaybackHeardTest, ATurnPlaysFromItsSecond) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    openReady(recording);
    playback.playTurn(30);
    EXPECT_TRUE(playback.playing());
    spin(300ms);
    const auto sound = heard(Clock::now());
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->second, 30);
    expectHeardAsPositioned(tone, 3);
}

TEST_F(PlaybackHeardTest, AtTwiceTheSpeedThePitchStaysAndTimeRunsTwiceAsFast) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    openReady(recording);
    for (int i = 0; i < 4; ++i)
        playback.cycleRate();
    ASSERT_EQ(playback.rate(), 2.0f);
    playback.playTurn(4);
    spin(500ms);
    const double from = playback.position();
    const Clock::time_point start = Clock::now();
    spin(2s);
    const double advanced = playback.position() - from;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_NEAR(advanced / elapsed, 2.0, 0.15);
    expectHeardAsPositioned(tone, 4);
    // Back to normal speed: what the sink holds plays out at the old speed, and the position
    // neither goes back nor jumps on meanwhile.
    playback.cycleRate();
    playback.cycleRate();
    ASSERT_EQ(playback.rate(), 1.0f);
    // A jump is judged against the time that really passed: on a loaded machine a 20 ms spin
    // can last far longer. The position follows what the sink has taken, which a loaded machine
    // hands over in pieces of up to its whole buffer: 0.2 s of sound, 0.4 s of the file at
    // twice the speed.
    double last = playback.position();
    Clock::time_point lastAt = Clock::now();
    for (int i = 0; i < 25; ++i) {
        spin(20ms);
        const double now = playback.position();
        const Clock::time_point nowAt = Clock::now();
        EXPECT_GE(now, last);
        EXPECT_LT(now - last, 2.0 * std::chrono::duration<double>(nowAt - lastAt).count() + 0.4);
        last = now;
        lastAt = nowAt;
    }
    const double before = playback.position();
    const Clock::time_point beforeAt = Clock::now();
    spin(1s);
    EXPECT_NEAR((playback.position() - before) / std::chrono::duration<double>(Clock::now() - beforeAt).count(),
                1.0, 0.1);
    expectHeardAsPositioned(tone, 2);
}

TEST_F(PlaybackHeardTest, APreviewEndsOnTheClock) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    openReady(recording);
    playback.playPreview(12);
    EXPECT_TRUE(playback.playing());
    spin(600ms);
    EXPECT_TRUE(playback.playing());
    ASSERT_TRUE(waitUntil([&] { return manual.pendingSleeps() == 1; }));
    manual.advance(6s);
    ASSERT_TRUE(waitUntil([&] { return !playback.playing(); }, 1s));
    EXPECT_EQ(playback.state(), PlaybackLifecycleState::ready(1));
    const Clock::time_point stopped = Clock::now();
    ASSERT_TRUE(monitor.waitUntilRecorded(stopped + 700ms));
    EXPECT_LT(monitor.level(stopped + 300ms, stopped + 700ms), 0.005);
}

TEST_F(PlaybackHeardTest, AtTheEndItStopsAtTheFilesLength) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    const QString shortOne = home.path() + "/short.m4a";
    SteppedTone{.seconds = 3}.write(shortOne);
    openReady(shortOne);
    playback.playTurn(1.5);
    ASSERT_TRUE(waitUntil([&] { return !playback.playing(); }, 4s));
    EXPECT_EQ(playback.position(), playback.duration());
    EXPECT_NEAR(playback.duration(), 3.0, 0.01);
    // Heard to its end: the last second sounded before playback said it was over.
    const Clock::time_point ended = Clock::now();
    ASSERT_TRUE(monitor.waitUntilRecorded(ended + 400ms));
    EXPECT_GT(monitor.level(ended - 500ms, ended - 200ms), 0.1);
    EXPECT_LT(monitor.level(ended + 200ms, ended + 400ms), 0.005);
}

TEST_F(PlaybackHeardTest, AnotherRecordSilencesTheFirstAndItsTurnPlaysOnceOpen) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    otherTone.write(other);
    openReady(recording);
    playback.playTurn(10);
    // The first recording sounds (a loaded machine may take a while to start the stream).
    ASSERT_TRUE(waitUntil([&] { return heard(Clock::now()).has_value(); }, 3s));
    const Clock::time_point switched = Clock::now();
    playback.open(PlaybackTarget{2, other, 1});
    EXPECT_EQ(playback.state(), PlaybackLifecycleState::opening(2));
    EXPECT_FALSE(playback.playing());
    // Clicking a turn of the new record while it opens plays the new recording, not the old one.
    playback.playTurn(5);
    ASSERT_TRUE(waitUntil(
        [&] { return playback.state() == PlaybackLifecycleState::ready(2) && playback.playing(); }));
    const Clock::time_point opened = Clock::now();
    ASSERT_TRUE(monitor.waitUntilRecorded(opened));
    // Silent at once: nothing of the first recording after the sink's own delay.
    EXPECT_LT(monitor.level(switched + 250ms, std::min(opened, switched + 400ms)), 0.005);
    spin(300ms);
    const auto sound = heard(Clock::now());
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->first, &otherTone);
    EXPECT_EQ(sound->second, 5);
}

TEST_F(PlaybackHeardTest, AMissingFileFailsAtOnceAndOneThatIsNoAudioAfterItsOpen) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    playback.open(PlaybackTarget{3, home.path() + "/gone.m4a", 1});
    EXPECT_EQ(playback.state(), PlaybackLifecycleState::failed(3));
    const QString text = home.path() + "/notes.m4a";
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a recording");
    file.close();
    playback.open(PlaybackTarget{4, text, 1});
    EXPECT_EQ(playback.state(), PlaybackLifecycleState::opening(4));
    playback.toggle();
    ASSERT_TRUE(waitUntil([&] { return playback.state() == PlaybackLifecycleState::failed(4); }));
    EXPECT_FALSE(playback.playing());
    EXPECT_EQ(playback.duration(), 0);
}

} // namespace
