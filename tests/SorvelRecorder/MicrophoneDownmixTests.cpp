/*
 * Checks how microphone input of several channels becomes one: the plan's wording, the averaging
 * with gain and clipping, the tap conversion with its resampling and its single failure note, and
 * the temporary mono copies made of files. constant() fills each channel with one value, so the
 * expected samples can be worked out by hand. ComposableTest points TMPDIR into the test's own
 * home, so a sweep there meets only what the test put in place.
 */
#include "AudioFiles.h"
#include "JournalLog.h"
#include "SorvelRecorder/MicrophoneDownmix.h"
#include "SorvelRecorder/MicrophoneTapConversion.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using namespace sorvel::recorder;
using sorvel::test::JournalLog;

std::shared_ptr<PcmBuffer> constant(std::vector<float> values, int64_t frames = 8, bool interleaved = false) {
    AudioFormat format = AudioFormat::standard(48000, uint32_t(values.size()));
    format.interleaved = interleaved;
    auto buffer = PcmBuffer::make(format, frames);
    buffer->setFrameLength(frames);
    // With values {0.4, 0.2}, separate planes hold all 0.4 and all 0.2, while the interleaved
    // plane runs 0.4, 0.2, 0.4, 0.2. With zero frames nothing is written and only the format
    // counts.
    for (uint32_t p = 0; p < buffer->planes(); ++p)
        for (int64_t i = 0; i < frames * int64_t(buffer->samplesPerFrameInPlane()); ++i)
            buffer->plane(p)[i] = interleaved ? values[size_t(i) % values.size()] : values[p];
    return buffer;
}

TEST(MicrophoneDownmixTest, PlanLines) {
    EXPECT_EQ((MicrophoneDownmix::Plan{1, 1}).line(), "вход 1 кан.");
    EXPECT_EQ((MicrophoneDownmix::Plan{2, 1}).line(), "вход 2 кан. - свожу в один канал средним");
    // A gain of 10 is 20 * log10(10) = 20 dB. A gain of 1, as in the plans above, leaves that
    // clause out.
    EXPECT_EQ((MicrophoneDownmix::Plan{9, 10}).line(),
              "вход 9 кан. - свожу в один канал средним, усиление +20 дБ: встроенный микрофон в режиме "
              "голосовой обработки");
}

TEST(MicrophoneDownmixTest, PrepareAveragesAmplifiesAndClips) {
    struct Case {
        std::vector<float> channels;
        float gain;
        float expected;
    };
    // The mean is taken first, then the gain, then the limit of 1 either way: {0.5, 0.1} has the
    // mean 0.3, which a gain of 10 takes to 3 and the limit back to 1. The six values add up to
    // 1.2 and give 0.2.
    const Case cases[] = {
        {{0.05f}, 10, 0.5f},     {{0.5f}, 10, 1.0f},       {{-0.5f}, 10, -1.0f},
        {{0.5f, 0.1f}, 1, 0.3f}, {{0.5f, 0.1f}, 10, 1.0f}, {{0.1f, 0.2f, 0.3f, 0.2f, 0.2f, 0.2f}, 1, 0.2f},
    };
    for (const Case& c : cases) {
        const auto input = constant(c.channels);
        const auto mono = MicrophoneDownmix::prepare(input, {uint32_t(c.channels.size()), c.gain});
        ASSERT_TRUE(mono);
        // Even a single channel gets a new buffer once there is gain to apply, so the input is not
        // amplified in place.
        EXPECT_NE(mono, input);
        EXPECT_EQ(mono->format(), AudioFormat::standard(48000, 1));
        ASSERT_EQ(mono->frameLength(), 8);
        for (int64_t f = 0; f < 8; ++f)
            EXPECT_NEAR(mono->plane(0)[f], c.expected, 1e-6) << c.channels.size();
    }
}

TEST(MicrophoneDownmixTest, PassThroughAndRefusals) {
    const auto mono = constant({0.25f});
    // One channel at a gain of 1 needs no work: the same buffer comes back, not a copy.
    EXPECT_EQ(MicrophoneDownmix::prepare(mono, {1, 1}), mono);
    // Interleaved samples are refused with a null result, which callers have to expect.
    EXPECT_EQ(MicrophoneDownmix::prepare(constant({0.1f, 0.2f}, 8, true), {2, 1}), nullptr);
    // A buffer without channels has no mean, as the count to divide by is zero, so it is refused
    // too.
    auto none = PcmBuffer::make(AudioFormat::standard(48000, 0), 8);
    EXPECT_EQ(MicrophoneDownmix::prepare(none, {2, 1}), nullptr);
    // The buffer's own channel count divides, whatever the plan says.
    const auto stereo = MicrophoneDownmix::prepare(constant({0.4f, 0.2f}), {6, 1});
    ASSERT_TRUE(stereo);
    // (0.4 + 0.2) / 2 is 0.3. Dividing by the plan's 6 would give 0.1.
    EXPECT_NEAR(stereo->plane(0)[0], 0.3f, 1e-6);
}

TEST(MicrophoneTapConversionTest, NotesOnlyTheFirstFailureAndSkipsEmptyBuffers) {
    CaptureJournal journal;
    JournalLog log(journal);
    MicrophoneTapConversion conversion(AudioFormat::standard(48000, 2), AudioFormat::standard(48000, 1),
                                       {2, 1}, &journal);
    // The rates are equal, so there is nothing to resample. Going from two channels to one does
    // not count as converting here.
    EXPECT_FALSE(conversion.converts());
    auto empty = constant({0.1f, 0.2f}, 0);
    // An empty buffer gives null as a failed one does, but leaves no line in the journal.
    EXPECT_EQ(conversion.convert(empty), nullptr);
    EXPECT_EQ(conversion.convert(constant({0.1f, 0.2f}, 8, true)), nullptr);
    EXPECT_EQ(conversion.convert(constant({0.1f, 0.2f}, 8, true)), nullptr);
    // Earlier failures do not stop the conversion: the next usable buffer comes through, at (0.1 +
    // 0.3) / 2 = 0.2.
    const auto good = conversion.convert(constant({0.1f, 0.3f}));
    ASSERT_TRUE(good);
    EXPECT_NEAR(good->plane(0)[0], 0.2f, 1e-6);
    log.settle();
    EXPECT_EQ(log.lines(),
              QStringList{"! микрофон: буфер входа (2 кан. 48000 Гц) не свёлся в один канал - такие "
                          "буферы не пишутся"});
}

TEST(MicrophoneTapConversionTest, ResamplesToTheFileRateAcrossBuffers) {
    MicrophoneTapConversion conversion(AudioFormat::standard(44100, 1), AudioFormat::standard(48000, 1),
                                       {1, 1}, nullptr);
    ASSERT_TRUE(conversion.converts());
    int64_t total = 0;
    // Each buffer holds 441 frames, 10 ms at 44100 Hz, and the last argument moves on by as much,
    // so the tone continues from one buffer to the next. A null result is allowed, as the
    // resampler may hold a buffer back.
    for (int i = 0; i < 20; ++i) {
        if (const auto out = conversion.convert(sorvel::test::toneBuffer(441, 44100, 1, i * 441.0))) {
            EXPECT_EQ(out->format(), AudioFormat::standard(48000, 1));
            total += out->frameLength();
        }
    }
    // 0.2 s in, less what the resampler still holds.
    EXPECT_GT(total, 9000);
    // 20 * 441 = 8820 frames in make 8820 * 48000 / 44100 = 9600 out, so more than that would be
    // sound that never came in.
    EXPECT_LE(total, 9600);
}

class ComposableTest : public sorvel::test::HomeTest {
protected:
    void SetUp() override {
        // Setting the variable does not create the folder, so it is made first.
        QDir().mkpath(temporary);
        environment.set("TMPDIR", temporary.toStdString());
    }

    QString temporary = home.path() + QStringLiteral("/tmp");
    sorvel::test::ScopedEnvironment environment;
};

TEST_F(ComposableTest, MakesMonoCopiesOfMultichannelFilesOnly) {
    const QDir folder(home.path());
    const QString mono = folder.filePath("mono.caf");
    const QString stereo = folder.filePath("stereo.caf");
    const QString six = folder.filePath("six.caf");
    sorvel::test::writeConstantCaf(mono, {0.1f}, 4800);
    sorvel::test::writeConstantCaf(stereo, {0.1f, 0.2f}, 4800);
    sorvel::test::writeConstantCaf(six, {0.01f, 0.02f, 0.03f, 0.01f, 0.02f, 0.03f}, 4800);
    const auto result = MicrophoneDownmix::composable({mono, stereo, six, folder.filePath("missing.caf")});
    // The result keeps the number and order of the inputs, so urls[2] stands for the third file. A
    // missing file passes through under its own path instead of failing the call.
    ASSERT_EQ(result.urls.size(), 4);
    EXPECT_EQ(result.urls[0], mono);
    EXPECT_EQ(result.urls[1], stereo);
    EXPECT_EQ(result.urls[3], folder.filePath("missing.caf"));
    // Only copies made by the call are listed as temporary. Removing them is left to the caller,
    // as at the end of this test.
    ASSERT_EQ(result.temporary, QStringList{result.urls[2]});
    EXPECT_TRUE(QFileInfo(result.urls[2]).fileName().startsWith("sorvel-mono-"));
    EXPECT_TRUE(result.urls[2].endsWith(".caf"));
    const auto copy = AudioFileReader::readAll(result.urls[2]);
    EXPECT_EQ(copy->format(), AudioFormat::standard(48000, 1));
    EXPECT_EQ(copy->frameLength(), 4800);
    EXPECT_NEAR(copy->plane(0)[100], 0.2f, 1e-5); // mean 0.02, gain 10
    QFile::remove(result.urls[2]);
}

// A sweep takes the copies a killed mix left and nothing else: not the copy of a mix under way,
// nor a file of another name.
TEST_F(ComposableTest, ASweepTakesOnlyTheCopiesNoMixHolds) {
    const QString six = home.path() + QStringLiteral("/six.caf");
    sorvel::test::writeConstantCaf(six, std::vector<float>(6, 0.01f), 4800);
    const QDir folder(temporary);
    // As a kill leaves it: made, perhaps written, held by nobody.
    const QString left =
        folder.filePath(QStringLiteral("sorvel-mono-0D496D00-0EE8-4DA5-9AB3-6A30CE6BFC62.caf"));
    sorvel::test::writeConstantCaf(left, {0.1f}, 480);
    // Each name misses the pattern in one place: the first has no UUID after the prefix, the
    // second has another extension.
    const QStringList others{
        folder.filePath(QStringLiteral("sorvel-mono-notes.caf")),
        folder.filePath(QStringLiteral("sorvel-mono-0D496D00-0EE8-4DA5-9AB3-6A30CE6BFC62.wav"))};
    for (const QString& other : others)
        sorvel::test::writeConstantCaf(other, {0.1f}, 480);

    const auto running = MicrophoneDownmix::composable({six});
    ASSERT_EQ(running.temporary.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(left)) << "the mix swept before its copy";
    // Put back because composable() has already swept the first one. The count of 1 below then
    // means that the running mix's copy was passed over.
    sorvel::test::writeConstantCaf(left, {0.1f}, 480);
    EXPECT_EQ(MicrophoneDownmix::sweep(), 1);
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(QFileInfo::exists(running.temporary[0])) << "the copy of the mix under way was taken";
    for (const QString& other : others)
        EXPECT_TRUE(QFileInfo::exists(other)) << other.toStdString();
    // Reading the copy shows that it is still whole, not merely present.
    EXPECT_EQ(AudioFileReader::readAll(running.urls[0])->frameLength(), 4800);
    QFile::remove(running.temporary[0]);
}

} // namespace
