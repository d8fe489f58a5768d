/*
 * Checks that FFmpeg's libraries enter a process only when first used, and that calls made through
 * the lazy binding behave like direct ones. One test looks at the process's memory map before and
 * after a decode, another calls an FFmpeg function directly, and the last lists what two built
 * programs load before main.
 */
#include "Platform/Audio/AudioFileDecoder.h"
#include "Platform/Ffmpeg/LazyFfmpeg.h"
#include "support/BuildTree.h"
#include "support/OwnProcess.h"
#include "support/LoadedLibraries.h"
#include "support/SteppedTone.h"
#include "support/TestHome.h"

#include <QFile>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

namespace {

using sorvel::platform::AudioFileDecoder;
namespace LazyFfmpeg = sorvel::platform::LazyFfmpeg;

// Searches this process's memory map for the library's name. An unreadable map also gives false.
bool mapped(const char* library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

// Each test runs in a process of its own, so each starts without FFmpeg.
TEST(LazyFfmpegTest, TheFirstDecodeLoadsFfmpegAndDecodes) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    // These checks must come before the decoder is made, since its work is what loads the
    // libraries.
    EXPECT_FALSE(LazyFfmpeg::loaded());
    EXPECT_FALSE(mapped("libavformat"));
    const sorvel::test::TestHome home;
    // Written by the ffmpeg program, not in this process.
    const QString path = home.path() + QStringLiteral("/tone.m4a");
    sorvel::test::SteppedTone{}.write(path);
    AudioFileDecoder decoder(path);
    std::vector<float> samples;
    while (decoder.read(samples, 4096) > 0) {
    }
    EXPECT_FALSE(samples.empty());
    EXPECT_TRUE(LazyFfmpeg::loaded());
    EXPECT_TRUE(mapped("libavformat"));
    EXPECT_TRUE(mapped("libavcodec"));
}

TEST(LazyFfmpegTest, AnyFunctionBindsOnItsFirstCallWithItsArguments) {
    char text[128] = {};
    // Arguments in registers reach the real function, and its answer comes back.
    EXPECT_EQ(av_strerror(AVERROR(ENOENT), text, sizeof text), 0);
    // A zero answer alone would not show that the buffer and its size arrived; the text written
    // into it does.
    EXPECT_STRNE(text, "");
    EXPECT_TRUE(LazyFfmpeg::loaded());
    char again[128] = {};
    // The second call goes through an already bound function and must give the same text.
    EXPECT_EQ(av_strerror(AVERROR(ENOENT), again, sizeof again), 0);
    EXPECT_STREQ(text, again);
}

TEST(LazyFfmpegTest, TheApplicationAndTheWorkerStartWithoutFfmpeg) {
    for (const QString& program :
         {sorvel::test::binaryPath(QStringLiteral("SorvelProto")),
          sorvel::test::buildDirectory() + QStringLiteral("/libexec/sorvel/SorvelTranscriptionWorker")}) {
        ASSERT_TRUE(QFile::exists(program)) << program.toStdString();
        const QString libraries = sorvel::test::librariesLoadedBeforeMain(program);
        SCOPED_TRACE(program.toStdString());
        // Shows that the list was really gathered; with an empty list the absence checks below
        // would pass for nothing.
        EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Core")));
        for (const char* library : {"libavformat", "libavcodec", "libavfilter", "libavutil", "libswresample"})
            EXPECT_FALSE(libraries.contains(QLatin1String(library))) << library;
    }
}
