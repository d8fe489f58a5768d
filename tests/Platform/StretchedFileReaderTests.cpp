/*
 * Reads a tone file through a reader that changes tempo without changing pitch, and checks the
 * mapping from output frames back to file frames. Each second of the file has its own frequency,
 * so the pitch heard around an output frame tells which file second it came from. The tests cover
 * plain passing through, fixed tempos, tempo changes while reading, and a restart elsewhere in the
 * file. Each reader takes over a decoder of its own, opened on the file that SetUp writes.
 */
#include "Platform/Audio/StretchedFileReader.h"
#include "support/MonitorRecorder.h"
#include "support/SteppedTone.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace {

using sorvel::platform::AudioFileDecoder;
using sorvel::platform::StretchedFileReader;
using sorvel::test::SteppedTone;

class StretchedFileReaderTest : public sorvel::test::HomeTest {
protected:
    SteppedTone tone{.seconds = 12};
    QString path = home.path() + "/tone.m4a";

    void SetUp() override { tone.write(path); }
    std::unique_ptr<AudioFileDecoder> decoder() const { return std::make_unique<AudioFileDecoder>(path); }

    // Whether the output around a frame sounds the pitch of the file second it is said to come
    // from, and not its neighbours' (a faked stretch would shift the pitch by the tempo).
    void expectPitchOfItsSecond(const StretchedFileReader& reader, const std::vector<float>& out,
                                int64_t frame) {
        // The strength is measured over 4800 output frames centred on the asked one. At tempo 2.0
        // that window spans 9600 file frames, 4800 to each side, which stays inside the 9600
        // frames kept clear of a pitch change.
        const int64_t file = reader.fileFrame(frame);
        const int second = int(file / tone.sampleRate);
        const int64_t into = file % tone.sampleRate;
        if (into < 9600 || into > tone.sampleRate - 9600 || frame < 2400 ||
            frame + 2400 > int64_t(out.size()))
            return; // too close to a change of pitch to tell
        const float* at = out.data() + (frame - 2400);
        const double own = sorvel::test::MonitorRecorder::strength(at, 4800, tone.frequency(second));
        EXPECT_GT(own, 0.3) << "output frame " << frame << ", file second " << second;
        for (const int other : {second - 1, second + 1})
            EXPECT_LT(sorvel::test::MonitorRecorder::strength(at, 4800, tone.frequency(other)), 0.1)
                << "output frame " << frame << " sounds second " << other;
    }
};

TEST_F(StretchedFileReaderTest, AtNormalSpeedTheDecodedFramesPassUntouched) {
    auto plain = decoder();
    std::vector<float> expected;
    while (plain->read(expected, 5000) > 0) {
    }
    StretchedFileReader reader(decoder());
    std::vector<float> out;
    // An odd chunk size, unlike the 5000 above, shows that the result does not depend on how much
    // is asked for at once.
    while (reader.read(out, 777) > 0) {
    }
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(reader.atEnd());
    for (const int64_t frame : {int64_t(0), int64_t(48000), int64_t(out.size())})
        EXPECT_EQ(reader.fileFrame(frame), frame);
}

TEST_F(StretchedFileReaderTest, TempoKeepsThePitchAndTheFileTimeOfEveryFrame) {
    for (const double tempo : {0.5, 0.75, 1.5, 2.0}) {
        SCOPED_TRACE(tempo);
        StretchedFileReader reader(decoder(), tempo);
        std::vector<float> out;
        while (reader.read(out, 1000) > 0) {
        }
        const auto frames = int64_t(out.size());
        const int64_t fileFrames = int64_t(tone.seconds) * tone.sampleRate;
        // The file has 576000 frames, so about 1152000 are expected at 0.5 and 288000 at 2.0. The
        // length may be off by 4096 frames, but the end must still map exactly to the file's end.
        EXPECT_NEAR(double(frames), double(fileFrames) / tempo, 4096);
        EXPECT_EQ(reader.fileFrame(frames), fileFrames);
        for (int64_t frame = 0; frame < frames; frame += 6000)
            expectPitchOfItsSecond(reader, out, frame);
    }
}

TEST_F(StretchedFileReaderTest, ASpeedChangeNeitherRepeatsNorSkips) {
    StretchedFileReader reader(decoder());
    std::vector<float> out;
    // Each count is in output frames, so 96000 frames at 2.0 use up four seconds of the file.
    const std::vector<std::pair<double, int64_t>> steps{
        {2.0, 48000 * 2}, {0.75, 48000 * 3}, {1.0, 48000 * 2}};
    while (reader.read(out, 48000) > 0 && out.size() < 48000 * 2) {
    }
    for (const auto& [tempo, frames] : steps) {
        reader.setTempo(tempo);
        const size_t target = out.size() + size_t(frames);
        while (out.size() < target && reader.read(out, 1000) > 0) {
        }
    }
    while (reader.read(out, 1000) > 0) {
    }
    const auto total = int64_t(out.size());
    // The file is read out once, whole: its file frames run on without going back.
    EXPECT_EQ(reader.fileFrame(total), int64_t(tone.seconds) * tone.sampleRate);
    // Starting below zero lets frame 0 pass the first comparison.
    int64_t previous = -1;
    for (int64_t frame = 0; frame <= total; frame += 480) {
        const int64_t file = reader.fileFrame(frame);
        EXPECT_GE(file, previous) << frame;
        previous = file;
        // Frames advance by 480, so this holds at multiples of 12000: order is checked every 10 ms
        // of output, pitch every quarter second.
        if (frame % 6000 == 0) expectPitchOfItsSecond(reader, out, frame);
    }
    // 2 s of normal speed, 2 s at 2.0 (4 s of the file), 3 s at 0.75 (2.25 s), then the rest.
    const double fileSeconds = 2 + 4 + 2.25;
    // With 8.25 s of the file used by then, 3.75 s remain, so about 10.75 s of output are
    // expected.
    EXPECT_NEAR(double(total) / 48000, 2 + 2 + 3 + (tone.seconds - fileSeconds), 0.25);
}

TEST_F(StretchedFileReaderTest, RestartReadsOutFromTheFrameAskedFor) {
    StretchedFileReader reader(decoder(), 1.5);
    std::vector<float> out;
    // Reading first leaves the reader in the middle of its work, so the restart has something to
    // discard.
    reader.read(out, 48000);
    reader.restart(5 * 48000 + 100);
    EXPECT_EQ(reader.framesReadOut(), 0);
    EXPECT_EQ(reader.fileFrame(0), 5 * 48000 + 100);
    // Output frames count from the restart, so samples from before it would shift every index.
    out.clear();
    reader.read(out, 48000);
    // Output frame 16000 at 1.5 lies near file frame 264100, about the middle of second 5.
    expectPitchOfItsSecond(reader, out, 16000);
}

} // namespace
