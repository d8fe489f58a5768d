#include "Platform/Audio/AudioFilePlayer.h"
#include "SorvelStorage/Async/SerialQueue.h"
#include "support/EventLoop.h"
#include "support/MonitorRecorder.h"
#include "support/OwnProcess.h"
#include "support/PulseAudioFixture.h"
#include "support/RunTask.h"
#include "support/SteppedTone.h"
#include "support/TestHome.h"

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using sorvel::platform::AudioFilePlayer;
using sorvel::test::MonitorRecorder;
using sorvel::test::SteppedTone;
using Clock = std::chrono::steady_clock;

class AudioFilePlayerTest : public sorvel::test::HomeTest {
protected:
    // The sound server comes first: Qt connects to it once per process, so each case that plays
    // runs in a process of its own when the run holds others.
    sorvel::test::PulseAudioFixture pulse;
    MonitorRecorder monitor;
    std::shared_ptr<sorvel::async::SerialQueue> audio =
        std::make_shared<sorvel::async::SerialQueue>("playback");
    SteppedTone tone;

    std::unique_ptr<AudioFilePlayer> open(const QString& path) {
        return sorvel::test::runTask(AudioFilePlayer::open(path, audio));
    }
    QString file(SteppedTone::Container container = SteppedTone::Container::m4a) {
        const QString path = home.path() + "/tone.m4a";
        tone.write(path, container);
        return path;
    }
    // The second the monitor heard in [from, to): the strongest of the tone's pitches.
    int heardSecond(Clock::time_point from, Clock::time_point to) {
        EXPECT_TRUE(monitor.waitUntilRecorded(to));
        const std::vector<float> heard = monitor.samples(from, to);
        int best = -1;
        double strongest = 0.02;
        for (int second = 0; second < tone.seconds; ++second) {
            const double s = MonitorRecorder::strength(heard.data(), heard.size(), tone.frequency(second));
            if (s > strongest) {
                strongest = s;
                best = second;
            }
        }
        return best;
    }
    // When the monitor heard second `second` begin, looked for around an instant: the middle of
    // the first 5 ms stretch in which its pitch outweighs the one before.
    std::optional<Clock::time_point> pitchChange(Clock::time_point around, int second) {
        EXPECT_TRUE(monitor.waitUntilRecorded(around + 300ms));
        const Clock::time_point from = around - 300ms;
        const std::vector<float> heard = monitor.samples(from, around + 300ms);
        for (size_t at = 0; at + 240 <= heard.size(); at += 24) {
            const double before =
                MonitorRecorder::strength(heard.data() + at, 240, tone.frequency(second - 1));
            const double after = MonitorRecorder::strength(heard.data() + at, 240, tone.frequency(second));
            if (after > before)
                return from + std::chrono::microseconds(std::llround((at + 120) * 1e6 / 48000));
        }
        return std::nullopt;
    }
};

TEST_F(AudioFilePlayerTest, PositionIsTheSecondBeingHeard) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    ASSERT_TRUE(monitor.waitUntilSteady());
    auto player = open(file());
    ASSERT_TRUE(player);
    EXPECT_NEAR(player->duration(), 40.0, 0.01);
    player->setCurrentTime(3.0);
    player->play();
    for (int i = 0; i < 4; ++i) {
        sorvel::test::spin(700ms);
        const Clock::time_point at = Clock::now();
        const double position = player->currentTime();
        const int second = int(position);
        if (position - second < 0.15 || position - second > 0.85) continue; // near a change of pitch
        EXPECT_EQ(heardSecond(at - 50ms, at + 50ms), second) << "at position " << position;
    }
    EXPECT_TRUE(player->isPlaying());

    // To within a few hundredths: the change of pitch at a second's start sounds when the
    // position passes it.
    for (int i = 0; i < 3; ++i) {
        const int next = int(player->currentTime()) + 1;
        ASSERT_TRUE(sorvel::test::waitUntil([&] { return player->currentTime() >= next; }, 3s));
        const Clock::time_point passed = Clock::now();
        const auto change = pitchChange(passed, next);
        ASSERT_TRUE(change) << next;
        const double offset = std::chrono::duration<double>(*change - passed).count();
        EXPECT_LT(std::abs(offset), 0.04)
            << "the pitch changed " << offset << " s after the position passed " << next;
    }
    player->pause();
    const Clock::time_point paused = Clock::now();
    sorvel::test::spin(500ms);
    EXPECT_LT(monitor.level(paused + 300ms, paused + 500ms), 0.005);
}

TEST_F(AudioFilePlayerTest, OurStreamCarriesOurProcessAndTheApplicationsName) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    auto player = open(file());
    ASSERT_TRUE(player);
    player->play();
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return player->currentTime() > 0.2; }));
    const QString inputs = QString::fromUtf8(pulse.pactl({"list", "sink-inputs"}));
    // The recorder's system track leaves out the sink inputs of its own process.
    EXPECT_TRUE(inputs.contains(QStringLiteral("application.process.id = \"%1\"").arg(getpid())))
        << inputs.toStdString();
    EXPECT_TRUE(inputs.contains(QStringLiteral("application.name = \"SORVEL\""))) << inputs.toStdString();
    // Paused, no stream stays open.
    player->pause();
    ASSERT_TRUE(sorvel::test::waitUntil([&] {
        return !pulse.pactl({"list", "sink-inputs"}).contains("media.name = \"QtmPulseStream");
    }));
}

// A server that takes connections and never answers (a stopped daemon): nothing waits for it
// without end, neither the player nor the process when it ends.
TEST(AudioFilePlayerStoppedServerTest, PlayingStopsAndTheCallerGoesOn) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    sorvel::test::TestHome home;
    sorvel::test::PulseAudioFixture pulse;
    for (const qint64 pid : pulse.daemonPids())
        ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    const struct Resume {
        std::vector<qint64> pids;
        ~Resume() {
            for (const qint64 pid : pids)
                ::kill(pid_t(pid), SIGCONT);
        }
    } resume{pulse.daemonPids()};
    const QString path = home.path() + "/tone.m4a";
    SteppedTone{.seconds = 5}.write(path);
    auto audio = std::make_shared<sorvel::async::SerialQueue>("playback");
    auto player = sorvel::test::runTask(AudioFilePlayer::open(path, audio));
    ASSERT_TRUE(player);
    bool interrupted = false;
    QObject::connect(player.get(), &AudioFilePlayer::interrupted, [&] { interrupted = true; });
    player->play();
    EXPECT_TRUE(sorvel::test::waitUntil([&] { return interrupted; }, 10s));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0);
}

} // namespace
