// The launch sound's synthesis over samples made here, and the nine committed samples.

#include "Launch/LaunchSound.h"
#include "Playback/SorvelResources.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::LaunchSound;
using Samples = LaunchSound::Samples;

Samples ramp(int n) {
    Samples s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = float(i);
    return s;
}

TEST(LaunchSoundTest, ResampleStretchesAndShrinksByLinearInterpolation) {
    struct Case {
        Samples in;
        double rate;
        Samples out;
    } cases[] = {
        {ramp(4), 1.0, ramp(4)},
        {{}, 0.5, {}},
        // Half speed: twice as long, the in-between frames interpolated; the last stays silent
        // once k + 1 runs off the end.
        {ramp(4), 0.5, {0, 0.5f, 1, 1.5f, 2, 2.5f, 0, 0}},
        // Double speed: every second frame.
        {ramp(6), 2.0, {0, 2, 4}},
        {{1, 3}, 0.8, {1, 2.6f}},
    };
    for (const Case& c : cases) {
        const Samples out = LaunchSound::resample(c.in, c.rate);
        ASSERT_EQ(out.size(), c.out.size()) << c.rate;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.out[i], 1e-5) << c.rate << " at " << i;
    }
}

TEST(LaunchSoundTest, TheDarkRoomHasItsDelaysAndNoTail) {
    const LaunchSound::Room room = LaunchSound::Room::dark(44100);
    std::vector<int> delays;
    for (const auto& comb : room.combs)
        delays.push_back(comb.delay);
    for (const auto& pass : room.allpasses)
        delays.push_back(pass.delay);
    EXPECT_EQ(delays, (std::vector<int>{498, 604, 754, 877, 220, 74}));

    Samples impulse(2000, 0.0f);
    impulse[0] = 1;
    const Samples wet = room.mix(impulse, 0.08f);
    ASSERT_EQ(wet.size(), impulse.size());
    EXPECT_FLOAT_EQ(wet[0], 1.0f) << "the dry frame, nothing of the room yet";
    // Nothing of the room before the shortest comb's delay.
    for (size_t k = 1; k < 498; ++k)
        EXPECT_FLOAT_EQ(wet[k], 0.0f) << k;
    EXPECT_NE(wet[498], 0.0f) << "the first comb";
}

TEST(LaunchSoundTest, TheToneFiltersRunFromRestWithTheirCoefficients) {
    Samples impulse(3, 0.0f);
    impulse[0] = 1;
    const auto& f = LaunchSound::Biquad::presence;
    const Samples y = f.run(impulse);
    ASSERT_EQ(y.size(), 3u);
    EXPECT_FLOAT_EQ(y[0], f.b0);
    EXPECT_FLOAT_EQ(y[1], f.b1 - f.a1 * f.b0);
    EXPECT_FLOAT_EQ(y[2], f.b2 - f.a1 * y[1] - f.a2 * y[0]);
    EXPECT_TRUE(LaunchSound::Biquad::air.run({}).empty());
    // The low-pass lets a steady level through unchanged.
    const Samples steady = LaunchSound::Biquad::lowPass(520).run(Samples(20000, 0.5f));
    EXPECT_NEAR(steady.back(), 0.5f, 1e-4);
}

TEST(LaunchSoundTest, LoudnessReachesItsTargetUnlessThePeakWouldPassItsCap) {
    struct Case {
        const char* name;
        Samples in;
        float rms; // of the loudest window afterwards; negative: unscaled
        float peak;
    } cases[] = {
        // A steady square wave: RMS and peak alike, so the RMS target wins.
        {"steady",
         [] {
             Samples s(10000);
             for (size_t i = 0; i < s.size(); ++i)
                 s[i] = i % 2 ? 0.3f : -0.3f;
             return s;
         }(),
         0.115f, 0.115f},
        // A lone spike in quiet: reaching the RMS target would clip, so the peak becomes 0.86.
        {"spiky",
         [] {
             Samples s(10000, 0.001f);
             s[5000] = 1;
             return s;
         }(),
         -1, 0.86f},
        {"silent", Samples(10000, 0.0f), -1, 0.0f},
        // No whole window after its first one: nothing is scaled.
        {"short", Samples(2205, 0.5f), -1, 0.5f},
    };
    for (Case& c : cases) {
        Samples x = c.in;
        LaunchSound::normalise(x);
        float peak = 0;
        for (float v : x)
            peak = std::max(peak, std::abs(v));
        EXPECT_NEAR(peak, c.peak, 1e-4) << c.name;
        if (c.rms > 0) {
            double sum = 0;
            for (size_t i = x.size() - 2205; i < x.size(); ++i)
                sum += double(x[i]) * x[i];
            EXPECT_NEAR(std::sqrt(sum / 2205), c.rms, 1e-3) << c.name;
        }
    }
}

TEST(LaunchSoundTest, TheSteadyTakeBuildsItsLengthAndMissingSamplesBuildNothing) {
    const design::SorvelLaunchTake take = design::SorvelLaunchTake::steady(8);
    EXPECT_DOUBLE_EQ(take.duration, 2.048);
    const Samples key(4000, 0.2f);
    const Samples carriage(12000, 0.1f);
    // Only two keys: the strikes wrap over those present.
    const auto built = LaunchSound::build(take, {key, key}, carriage);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->size(), size_t((2.048 + 0.25) * 44100));
    float peak = 0;
    for (float v : *built)
        peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, 0.86f + 1e-5f);
    EXPECT_GT(peak, 0.0f);
    EXPECT_FALSE(LaunchSound::build(take, {}, carriage));
    EXPECT_FALSE(LaunchSound::build(take, {key}, {}));
}

TEST(LaunchSoundTest, TheNineSamplesAreMonoAtTheSoundsRateAndBuildASound) {
    const QString folder = proto::SorvelResources::bundle() + QStringLiteral("/Sounds");
    for (int i = 1; i <= 8; ++i) {
        const auto key = LaunchSound::load(folder + QStringLiteral("/tw_key%1.caf").arg(i));
        ASSERT_TRUE(key) << i;
        EXPECT_GT(key->size(), 1000u);
    }
    const auto carriage = LaunchSound::load(folder + QStringLiteral("/tw_carriage.caf"));
    ASSERT_TRUE(carriage);
    // The impact is the loudest moment, where the file says it lies.
    const auto loudest = std::max_element(carriage->begin(), carriage->end(),
                                          [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_NEAR(double(loudest - carriage->begin()), LaunchSound::carriageImpactFrame, 400);
    EXPECT_FALSE(LaunchSound::load(folder + QStringLiteral("/tw_key9.caf")));

    LaunchSound sound(folder);
    sound.prepare(design::SorvelLaunchTake::steady(8));
    EXPECT_TRUE(sound.isReady());
    EXPECT_EQ(sound.keyCount(), 8u);
    ASSERT_TRUE(sound.ready());
    LaunchSound missing(QDir::tempPath() + QStringLiteral("/no-such-sounds"));
    missing.prepare(design::SorvelLaunchTake::steady(8));
    EXPECT_FALSE(missing.isReady());
    EXPECT_FALSE(missing.ready());
}

TEST(LaunchSoundTest, AFadeTakesTwelveStepsAndEndsStoppedAtFullVolume) {
    LaunchSound sound(proto::SorvelResources::bundle() + QStringLiteral("/Sounds"));
    sound.prepare(design::SorvelLaunchTake::steady(8));
    std::vector<std::chrono::milliseconds> waits;
    std::vector<float> volumes;
    std::function<void()> next;
    sound.setStepWait([&](std::chrono::milliseconds wait, std::function<void()> step) {
        waits.push_back(wait);
        next = std::move(step);
    });
    sound.play();
    ASSERT_TRUE(sound.isPlaying());
    sound.fadeOut(0.22);
    while (next) {
        auto step = std::exchange(next, nullptr);
        step();
        volumes.push_back(sound.volume());
    }
    EXPECT_EQ(waits.size(), 12u);
    EXPECT_EQ(waits.front(), std::chrono::milliseconds(18));
    ASSERT_EQ(volumes.size(), 12u);
    EXPECT_NEAR(volumes[0], 11.0f / 12, 1e-6);
    EXPECT_NEAR(volumes[10], 1.0f / 12, 1e-6);
    EXPECT_FLOAT_EQ(volumes.back(), 1.0f) << "back to full once stopped";
    EXPECT_FALSE(sound.isPlaying());
}

} // namespace
} // namespace sorvel::test
