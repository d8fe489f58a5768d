#include "PeopleFixture.h"
#include "SorvelProto/People/VoiceClip.h"
#include "support/MonitorRecorder.h"
#include "support/PulseAudioFixture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace sorvel;
using namespace sorvel::proto;
using sorvel::test::MonitorRecorder;
using Clock = std::chrono::steady_clock;

// A clip of a pure tone, as the store saves clips.
QString toneClip(double frequency) {
    std::vector<float> samples(16000 * 8);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.4 * std::sin(2 * M_PI * frequency * double(i) / 16000));
    return *Voiceprints::saveClip(samples);
}

class VoiceClipPlayerTest : public test::PeopleTest {
protected:
    // The sound server comes first: Qt connects to it once per process.
    test::PulseAudioFixture pulse;
    MonitorRecorder monitor;
    VoiceClip clips;

    // The tone's strength over the next stretch of sound.
    double heard(double frequency, std::chrono::milliseconds span = 600ms) {
        const Clock::time_point from = Clock::now();
        test::spin(span);
        const Clock::time_point to = Clock::now();
        EXPECT_TRUE(monitor.waitUntilRecorded(to));
        const std::vector<float> samples = monitor.samples(from, to);
        return MonitorRecorder::strength(samples.data(), samples.size(), frequency);
    }
    bool becomesAudible(double frequency) {
        for (int i = 0; i < 10; ++i)
            if (heard(frequency, 300ms) > 0.05) return true;
        return false;
    }
};

TEST_F(VoiceClipPlayerTest, TogglesSwitchesAndOnlyTheLastRequestSounds) {
    ASSERT_TRUE(monitor.waitUntilSteady());
    const QString low = toneClip(440);
    const QString middle = toneClip(660);
    const QString high = toneClip(990);

    clips.play(low);
    EXPECT_EQ(clips.playing(), low);
    ASSERT_TRUE(becomesAudible(440));
    // The same press again stops it.
    clips.play(low);
    EXPECT_EQ(clips.playing(), std::nullopt);
    test::spin(300ms);
    EXPECT_LT(heard(440), 0.02);

    // Another clip switches; a third asked for before the second has opened wins alone.
    clips.play(low);
    ASSERT_TRUE(becomesAudible(440));
    clips.play(middle);
    clips.play(high);
    EXPECT_EQ(clips.playing(), high);
    ASSERT_TRUE(becomesAudible(990));
    EXPECT_LT(heard(660, 1000ms), 0.02);

    // A missing clip names itself but makes no sound, and what played goes on.
    clips.play(QStringLiteral("00000000-0000-0000-0000-000000000000.caf"));
    EXPECT_EQ(clips.playing(), QStringLiteral("00000000-0000-0000-0000-000000000000.caf"));
    test::spin(200ms);
    EXPECT_TRUE(clips.sounding());
    clips.stop();
    EXPECT_FALSE(clips.sounding());
    EXPECT_EQ(clips.playing(), std::nullopt);
}

} // namespace
