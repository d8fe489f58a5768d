// The live meter on a private sound server: its own record stream on the default source, the
// level of what the pipe source is fed, a monitor that is no microphone, a refused connection.

#include "Platform/Audio/PulseContext.h"
#include "SorvelProto/Record/AudioLevels.h"
#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

using test::PulseAudioFixture;
using Access = AudioLevels::Access;

// One second of the pipe source's signed 16-bit mono: a full-scale square wave, or silence.
QByteArray pipeSecond(bool loud) {
    QByteArray pcm(48000 * 2, '\0');
    if (loud)
        for (int i = 0; i < 48000; ++i)
            qToLittleEndian<qint16>((i / 24) % 2 ? -32768 : 32767, pcm.data() + 2 * i);
    return pcm;
}

// The meter's record streams the server knows of.
int meterStreams(const PulseAudioFixture& pulse) {
    return int(pulse.pactl({"list", "source-outputs"}).count("media.name = \"SORVEL level meter\""));
}

class LiveMeterTest : public test::HomeTest, public ::testing::WithParamInterface<PulseAudioFixture::Server> {
protected:
    PulseAudioFixture pulse{PulseAudioFixture::on(GetParam())};
    AudioLevels levels{AudioLevelEngineClient::live(), AudioLevelAuthorizationClient::live()};
};

TEST_P(LiveMeterTest, AFullScaleSquareReadsOneAndSilenceBringsItToZero) {
    pulse.feedPipe(pipeSecond(true), true);
    levels.start();
    levels.start();
    EXPECT_EQ(levels.access(), Access::granted);
    ASSERT_TRUE(test::waitUntil([&] { return levels.mic() > 0.999; })) << levels.mic();
    // One stream however often it was started.
    EXPECT_EQ(meterStreams(pulse), 1);

    pulse.feedPipe(pipeSecond(false), true);
    ASSERT_TRUE(test::waitUntil([&] { return levels.mic() == 0; })) << levels.mic();

    // Stopped, the stream goes and nothing more reaches mic.
    pulse.feedPipe(pipeSecond(true), true);
    ASSERT_TRUE(test::waitUntil([&] { return levels.mic() > 0.999; }));
    levels.resetEngine();
    EXPECT_EQ(levels.mic(), 0);
    test::spin(std::chrono::milliseconds(300));
    EXPECT_EQ(levels.mic(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return meterStreams(pulse) == 0; }));
}

TEST_P(LiveMeterTest, AMonitorAsTheDefaultSourceIsNoMicrophone) {
    pulse.setDefaultSource(QStringLiteral("sorvel_test_sink.monitor"));
    levels.start();
    EXPECT_EQ(levels.access(), Access::unavailable);
    EXPECT_EQ(levels.mic(), 0);
    EXPECT_EQ(meterStreams(pulse), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveMeterTest, ::testing::ValuesIn(PulseAudioFixture::servers),
                         [](const auto& info) { return PulseAudioFixture::nameOf(info.param); });

TEST(LiveMeter, ARefusedConnectionIsUnavailable) {
    test::TestHome home;
    test::ScopedEnvironment environment;
    environment.set("PULSE_SERVER", "unix:" + (home.path() + QStringLiteral("/no-server")).toStdString());
    AudioLevels levels{AudioLevelEngineClient::live(), AudioLevelAuthorizationClient::live()};
    levels.start();
    EXPECT_EQ(levels.access(), Access::unavailable);
}

} // namespace
} // namespace sorvel::proto
