#include "Platform/Audio/AudioFilePlayer.h"
#include "SorvelStorage/Async/SerialQueue.h"
#include "support/EventLoop.h"
#include "support/MonitorRecorder.h"
#include "support/PulseAudioFixture.h"
#include "support/RunTask.h"
#include "support/SteppedTone.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using sorvel::platform::AudioFilePlayer;
using sorvel::test::MonitorRecorder;
using sorvel::test::SteppedTone;
using Clock = std::chrono::steady_clock;

class AudioFilePlayerTest : public sorvel::test::HomeTest {
protected:
    // The sound server comes first: Qt connects to it once per process.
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
};

TEST_F(AudioFilePlayerTest, PositionIsTheSecondBeingHeard) {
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
    player->pause();
    const Clock::time_point paused = Clock::now();
    sorvel::test::spin(500ms);
    EXPECT_LT(monitor.level(paused + 300ms, paused + 500ms), 0.005);
}

} // namespace
