#include "SorvelRecorder/StreamClock.h"

#include <gtest/gtest.h>

namespace {

using sorvel::recorder::StreamClock;

constexpr double kRate = 48000;
constexpr int64_t kFrames = 480;
constexpr double kBuffer = kFrames / kRate;

// Buffers whose true first-frame time is start + k·kBuffer·rate, with the raw stamp late (or
// early) by the given amount at chosen buffers; returns each buffer's error in milliseconds.
std::vector<double> errors(const std::vector<std::pair<int, double>>& offsets, int count,
                           double rate = kRate) {
    StreamClock clock(kRate);
    std::vector<double> result;
    for (int k = 0; k < count; ++k) {
        const double truth = 100.0 + k * kFrames / rate;
        double raw = truth;
        for (const auto& [at, offset] : offsets)
            if (at == k) raw += offset;
        result.push_back((clock.stamp(raw, kFrames) - truth) * 1000);
    }
    return result;
}

TEST(StreamClockTest, LateStampsAreIgnoredOnceTheStreamHasAHistory) {
    // A reader woken 8 ms late, then another 30 ms late: the stream's frame count says otherwise.
    const auto result = errors({{10, 0.008}, {11, 0.008}, {50, 0.030}}, 100);
    for (size_t k = 0; k < result.size(); ++k)
        EXPECT_NEAR(result[k], 0, 1e-6) << "buffer " << k;
}

TEST(StreamClockTest, FirstStampIsTakenAsItComesAndBetterOnesReplaceIt) {
    // The first buffer waited 5 ms; the second is on time and corrects every later one.
    const auto result = errors({{0, 0.005}}, 10);
    EXPECT_NEAR(result[0], 5, 1e-6);
    for (size_t k = 1; k < result.size(); ++k)
        EXPECT_NEAR(result[k], 0, 1e-6) << "buffer " << k;
}

TEST(StreamClockTest, AStrayEarlyStampIsForgottenAfterTheWindow) {
    // One estimate 20 ms early pulls the stamps with it, for two seconds of frames only.
    const auto result = errors({{10, -0.020}}, 400);
    EXPECT_NEAR(result[10], -20, 1e-6);
    EXPECT_NEAR(result[100], -20, 1e-6);
    const auto window = int(2.0 / kBuffer);
    EXPECT_NEAR(result[size_t(10 + window + 1)], 0, 1e-6);
}

TEST(StreamClockTest, ADeviceThatRunsSlowIsFollowed) {
    // 48 kHz nominal, 47 995 Hz real: raw stamps run ahead of the frame count. After 30 s the
    // stamps lag by no more than the window's two seconds of drift, not the whole stream's.
    const double real = 47995;
    const auto result = errors({}, 3000, real);
    EXPECT_LT(std::abs(result.back()), 2.0 * (kRate - real) / real * 1000 * 1.01);
}

TEST(StreamClockTest, ResetStartsANewStream) {
    StreamClock clock(kRate);
    for (int k = 0; k < 10; ++k)
        clock.stamp(100.0 + k * kBuffer, kFrames);
    clock.reset();
    EXPECT_DOUBLE_EQ(clock.stamp(200.0, kFrames), 200.0);
    EXPECT_DOUBLE_EQ(clock.stamp(200.0 + kBuffer + 0.010, kFrames), 200.0 + kBuffer);
}

} // namespace
