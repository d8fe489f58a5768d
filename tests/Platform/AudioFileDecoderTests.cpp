/*
 * Decodes generated tone files in three containers and checks that seeks are exact to the frame,
 * that timing has no padding, and that unusable input throws. Every second of the tone has its own
 * pitch, so a misplaced read shows up as the wrong frequency. The seek test compares short reads
 * with one straight read of the same file, while the pitch test measures strengths in the middle
 * of a second. The container, file suffix and allowed difference come from the test parameter.
 */
#include "Platform/Audio/AudioFileDecoder.h"
#include "SorvelStorage/SorvelError.h"
#include "support/MonitorRecorder.h"
#include "support/SteppedTone.h"
#include "support/TestHome.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using sorvel::platform::AudioFileDecoder;
using sorvel::test::SteppedTone;
using Container = SteppedTone::Container;

// Reads from the decoder's current position to the end and leaves it there; read appends to the
// vector and returns 0 when nothing is left, so the loop needs no body.
std::vector<float> readAll(AudioFileDecoder& decoder) {
    std::vector<float> all;
    while (decoder.read(all, 4096) > 0) {
    }
    return all;
}

// Compares all of b with a from index `from` on, so a must hold at least from + b.size() samples.
// An empty b gives 0.
double maxDifference(const std::vector<float>& a, size_t from, const std::vector<float>& b) {
    double worst = 0;
    for (size_t i = 0; i < b.size(); ++i)
        worst = std::max(worst, double(std::abs(a[from + i] - b[i])));
    return worst;
}

struct ContainerCase {
    const char* name;
    Container container;
    // AAC decodes a little differently after a seek's run-up (far below a sample's shift: a tone
    // one frame off differs by 0.03 and more); PCM exactly.
    double tolerance;
};

class AudioFileDecoderTest : public sorvel::test::HomeTest,
                             public ::testing::WithParamInterface<ContainerCase> {
protected:
    SteppedTone tone;
    // The case name becomes the suffix, so "killed.m4a" is written as tone.killed.m4a.
    QString write() {
        const QString path = home.path() + "/tone." + GetParam().name;
        tone.write(path, GetParam().container);
        return path;
    }
};

TEST_P(AudioFileDecoderTest, SeeksLandOnTheExactFrameAskedFor) {
    AudioFileDecoder decoder(write());
    ASSERT_EQ(decoder.sampleRate(), 48000);
    ASSERT_EQ(decoder.channels(), 1);
    // This leaves the decoder at the end, so the first target, 0, is already a seek backwards.
    const std::vector<float> reference = readAll(decoder);
    // Samples and frames can be compared directly only because the file is mono.
    ASSERT_EQ(int64_t(reference.size()), decoder.frameCount());
    // Backwards and forwards, near the start, inside a packet, deep in the file, at the end.
    for (const int64_t target : {int64_t(0), int64_t(1), int64_t(12345), decoder.frameCount() * 3 / 4 + 24000,
                                 int64_t(7000), decoder.frameCount() - 100}) {
        SCOPED_TRACE(target);
        decoder.seek(target);
        EXPECT_EQ(decoder.position(), target);
        std::vector<float> stretch;
        const int64_t read = decoder.read(stretch, 4096);
        // The last target has 100 frames behind it, so 100 are expected there and not 4096.
        EXPECT_EQ(read, std::min<int64_t>(4096, decoder.frameCount() - target));
        EXPECT_LE(maxDifference(reference, size_t(target), stretch), GetParam().tolerance);
    }
    // Seeking past the end is accepted; the read that follows simply gives nothing.
    decoder.seek(decoder.frameCount() + 10);
    std::vector<float> none;
    EXPECT_EQ(decoder.read(none, 100), 0);
}

TEST_P(AudioFileDecoderTest, EachSecondSoundsItsOwnPitchWithoutPaddingOrPriming) {
    AudioFileDecoder decoder(write());
    if (GetParam().container == Container::killedM4a) {
        // The cut-off fragment is lost; what was written before it plays, and its length is measured.
        EXPECT_GT(decoder.duration(), 20.0);
        // The bounds bracket a shortened file: more than 20 s must survive because second 19 is
        // listened to below.
        EXPECT_LT(decoder.duration(), 36.0);
    } else {
        EXPECT_EQ(decoder.frameCount(), int64_t(tone.seconds) * tone.sampleRate);
    }
    for (const int second : {0, 7, 19}) {
        // Starts a quarter second in and reads half a second, keeping clear of both pitch changes:
        // for second 7 that is frames 348000 to 372000.
        decoder.seek(int64_t(second) * 48000 + 12000);
        std::vector<float> stretch;
        decoder.read(stretch, 24000);
        const double own =
            sorvel::test::MonitorRecorder::strength(stretch.data(), stretch.size(), tone.frequency(second));
        const double next = sorvel::test::MonitorRecorder::strength(stretch.data(), stretch.size(),
                                                                    tone.frequency(second + 1));
        EXPECT_NEAR(own, tone.amplitude, 0.05) << second;
        EXPECT_LT(next, 0.02) << second;
    }
    // The first sample is the tone's own (no encoder priming in front): sin(0) and rising.
    decoder.seek(0);
    std::vector<float> head;
    decoder.read(head, 8);
    EXPECT_NEAR(head[0], 0.0, 0.02);
    EXPECT_GT(head[4], head[1]);
}

INSTANTIATE_TEST_SUITE_P(Containers, AudioFileDecoderTest,
                         ::testing::Values(ContainerCase{"m4a", Container::m4a, 2e-3},
                                           ContainerCase{"caf", Container::caf, 0.0},
                                           ContainerCase{"killed.m4a", Container::killedM4a, 2e-3}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so killed.m4a becomes killed_m4a.
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

TEST(AudioFileDecoderFailureTest, MissingAndNonAudioFilesAreRefused) {
    sorvel::test::TestHome home;
    EXPECT_THROW(AudioFileDecoder(home.path() + "/none.m4a"), sorvel::ForeignError);
    QFile text(home.path() + "/notes.m4a");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a recording\n");
    // Closing flushes the buffered text, so the decoder meets real content and not an empty file.
    text.close();
    EXPECT_THROW(AudioFileDecoder(text.fileName()), sorvel::ForeignError);
}

} // namespace
