// The meter's level and smoothing rules, and its states over scripted engine and permission
// clients: one tap per run, refusals, late answers and late levels.

#include "SorvelProto/Record/AudioLevels.h"
#include "support/EventLoop.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace sorvel::proto {
namespace {

using Access = AudioLevels::Access;
using Status = AudioLevelAuthorizationClient::Status;

std::vector<float> squareWave(float amplitude, int frames) {
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = (i / 24) % 2 ? -amplitude : amplitude;
    return samples;
}

void settle() {
    test::spin(std::chrono::milliseconds(20));
}

TEST(AudioLevelRules, LevelOfABuffer) {
    std::vector<float> zeros(2048, 0.0f);
    EXPECT_EQ(AudioLevels::level(zeros.data(), 2048), 0);
    EXPECT_EQ(AudioLevels::level(zeros.data(), 0), 0);
    EXPECT_EQ(AudioLevels::level(nullptr, 2048), 0);
    EXPECT_EQ(AudioLevels::level(squareWave(1, 2048).data(), 2048), 1);
    EXPECT_EQ(AudioLevels::level(squareWave(2, 2048).data(), 2048), 1);
    EXPECT_NEAR(AudioLevels::level(squareWave(std::pow(10.0f, -25.0f / 20), 2048).data(), 2048), 0.5, 1e-5);
    EXPECT_EQ(AudioLevels::level(squareWave(std::pow(10.0f, -50.0f / 20), 2048).data(), 2048), 0);
    std::vector<float> sine(2048);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = float(std::sin(2 * M_PI * 1000 * double(i) / 48000));
    EXPECT_NEAR(AudioLevels::level(sine.data(), 2048), 0.94, 0.002);

    // Only the first of interleaved channels counts.
    std::vector<float> loudSecond(4096, 0.0f);
    for (size_t i = 1; i < loudSecond.size(); i += 2)
        loudSecond[i] = 1;
    EXPECT_EQ(AudioLevels::level(loudSecond.data(), 2048, 2), 0);
    EXPECT_EQ(AudioLevels::level(loudSecond.data() + 1, 2047, 2), 1);
}

TEST(AudioLevelRules, Smoothing) {
    struct Case {
        double previous, incoming, result;
    };
    for (const Case& c :
         {Case{0.3, 0.9, 0.9}, Case{0.9, 0, 0.738}, Case{0.02, 0, 0}, Case{0.5, 0.5, 0.5},
          Case{std::nan(""), 0.4, 0.4}, Case{-1, std::nan(""), 0}, Case{2, 0, 0.82}, Case{0.1, 3, 1}})
        EXPECT_NEAR(AudioLevels::smoothedLevel(c.previous, c.incoming), c.result, 1e-12)
            << c.previous << " " << c.incoming;
    // From full scale, silence brings the level to exactly 0 at the 20th buffer.
    double level = 1;
    for (int buffer = 1; buffer <= 19; ++buffer)
        level = AudioLevels::smoothedLevel(level, 0);
    EXPECT_GT(level, 0.02);
    EXPECT_EQ(AudioLevels::smoothedLevel(level, 0), 0);
}

// An engine that records what was asked of it and hands its receivers to the test.
struct ScriptedEngine {
    bool usable = true;
    bool startFails = false;
    int taps = 0;
    int removed = 0;
    int stops = 0;
    std::vector<AudioLevelEngineClient::Receiver> receivers;

    AudioLevelEngineClient client() {
        return {[this] { return usable; },
                [this](AudioLevelEngineClient::Receiver receiver) {
                    ++taps;
                    receivers.push_back(std::move(receiver));
                },
                [] {},
                [this] {
                    if (startFails) throw std::runtime_error("no input");
                },
                [this] { ++removed; },
                [this] { ++stops; }};
    }
};

struct ScriptedPermission {
    Status status = Status::authorized;
    std::vector<std::function<void(bool)>> pending;

    AudioLevelAuthorizationClient client() {
        return {[this] { return status; },
                [this](std::function<void(bool)> answer) { pending.push_back(answer); }};
    }
};

TEST(AudioLevelStates, OneTapPerRunAndLevelsSmoothedOnTheMainThread) {
    ScriptedEngine engine;
    ScriptedPermission permission;
    AudioLevels levels(engine.client(), permission.client());
    levels.start();
    levels.start();
    EXPECT_EQ(engine.taps, 1);
    EXPECT_EQ(levels.access(), Access::granted);

    // Levels come from the audio thread.
    std::thread audio([&] { engine.receivers[0](0.9); });
    audio.join();
    EXPECT_EQ(levels.mic(), 0);
    settle();
    EXPECT_EQ(levels.mic(), 0.9);
    engine.receivers[0](0);
    settle();
    EXPECT_NEAR(levels.mic(), 0.738, 1e-12);

    levels.resetEngine();
    EXPECT_EQ(levels.mic(), 0);
    EXPECT_EQ(engine.removed, 1);
    EXPECT_EQ(levels.access(), Access::granted);
    // A level of the run before the reset, late, and one of it after a new start: both dropped.
    engine.receivers[0](1);
    levels.start();
    EXPECT_EQ(engine.taps, 2);
    engine.receivers[0](1);
    settle();
    EXPECT_EQ(levels.mic(), 0);
    engine.receivers[1](0.5);
    settle();
    EXPECT_EQ(levels.mic(), 0.5);
}

TEST(AudioLevelStates, RefusalsAndTheLackOfAnInput) {
    for (const Status status : {Status::denied, Status::restricted}) {
        ScriptedEngine engine;
        ScriptedPermission permission{status, {}};
        AudioLevels levels(engine.client(), permission.client());
        levels.start();
        EXPECT_EQ(levels.access(), Access::denied);
        EXPECT_EQ(engine.taps, 0);
        EXPECT_TRUE(permission.pending.empty());
    }
    {
        ScriptedEngine engine;
        engine.usable = false;
        ScriptedPermission permission;
        AudioLevels levels(engine.client(), permission.client());
        levels.start();
        EXPECT_EQ(levels.access(), Access::unavailable);
        EXPECT_EQ(engine.taps, 0);
        EXPECT_EQ(engine.stops, 1);
    }
    {
        ScriptedEngine engine;
        engine.startFails = true;
        ScriptedPermission permission;
        AudioLevels levels(engine.client(), permission.client());
        levels.start();
        EXPECT_EQ(levels.access(), Access::unavailable);
        EXPECT_EQ(engine.removed, 1);
        // Not listening: the next start tries again.
        levels.start();
        EXPECT_EQ(engine.taps, 2);
    }
}

TEST(AudioLevelStates, APermissionAnswer) {
    ScriptedEngine engine;
    ScriptedPermission permission{Status::notDetermined, {}};
    AudioLevels levels(engine.client(), permission.client());
    levels.start();
    levels.start();
    ASSERT_EQ(permission.pending.size(), 1u);
    // Answered after a reset: nothing changes.
    levels.resetEngine();
    std::thread([&] { permission.pending[0](true); }).join();
    settle();
    EXPECT_EQ(levels.access(), Access::unknown);
    EXPECT_EQ(engine.taps, 0);

    levels.start();
    ASSERT_EQ(permission.pending.size(), 2u);
    permission.pending[1](true);
    settle();
    EXPECT_EQ(levels.access(), Access::granted);
    EXPECT_EQ(engine.taps, 1);

    levels.resetEngine();
    levels.setAccess(Access::unknown);
    levels.start();
    permission.pending[2](false);
    settle();
    EXPECT_EQ(levels.access(), Access::denied);
    EXPECT_EQ(engine.taps, 1);
}

TEST(AudioLevelStates, TheSystemLevelFollowsWhatTheCaptureFeeds) {
    ScriptedEngine engine;
    ScriptedPermission permission;
    AudioLevels levels(engine.client(), permission.client());
    const AudioLevels::SampleSink sink = levels.systemSink();
    // Stereo pieces of odd lengths: the level is of whole 2048-frame buffers of the first channel.
    const std::vector<float> loud = squareWave(1, 2 * 3000);
    std::thread([&] { sink(loud.data(), 1500, 2); }).join();
    settle();
    EXPECT_EQ(levels.system(), 0);
    std::thread([&] { sink(loud.data(), 600, 2); }).join();
    settle();
    EXPECT_EQ(levels.system(), 1);
    EXPECT_EQ(levels.mic(), 0);

    // The capture stopped: levels still on their way are dropped, later ones count again.
    std::thread([&] { sink(loud.data(), 3000, 2); }).join();
    levels.resetSystem();
    EXPECT_EQ(levels.system(), 0);
    settle();
    EXPECT_EQ(levels.system(), 0);
    std::thread([&] { sink(loud.data(), 2048, 2); }).join();
    settle();
    EXPECT_EQ(levels.system(), 1);
}

} // namespace
} // namespace sorvel::proto
