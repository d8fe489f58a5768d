#include "SorvelStorage/SorvelError.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SpeechFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using sorvel::test::SpeechFiles;
using sorvel::whisper::AudioDecoder;

namespace {

QString stereoFile() {
    // Left a 440 Hz tone at 0.5, right silent: the channel mix is plain to see.
    return SpeechFiles::convert(QStringLiteral("stereo.wav"),
                                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0:s=48000:d=2")});
}

double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (const float s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

} // namespace

TEST(AudioDecoderTest, EveryContainerDecodesToTheSameSampleCount) {
    const QString wav = SpeechFiles::meeting().path;
    const auto reference = AudioDecoder::decode(wav);
    const double seconds = SpeechFiles::meeting().duration;
    EXPECT_NEAR(double(reference.size()), seconds * 16000, 2);

    const QStringList in{QStringLiteral("-i"), wav};
    const std::vector<std::pair<QString, QStringList>> files{
        {QStringLiteral("meeting.mp3"),
         in + QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}},
        {QStringLiteral("meeting.m4a"), in + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")}},
        {QStringLiteral("meeting.mov"),
         QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=black:s=64x48:r=5:d=75")} +
             in +
             QStringList{QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
                         QStringLiteral("1:a"), QStringLiteral("-c:v"), QStringLiteral("mpeg4"),
                         QStringLiteral("-c:a"), QStringLiteral("aac")}},
    };
    for (const auto& [name, arguments] : files) {
        SCOPED_TRACE(name.toStdString());
        const auto samples = AudioDecoder::decode(SpeechFiles::convert(name, arguments));
        // Lossy encoders round the length they record by a few source samples.
        EXPECT_NEAR(double(samples.size()), double(reference.size()), 16);
        // Same sound: loudness within a few per cent of the original's.
        EXPECT_NEAR(rms(samples), rms(reference), 0.05 * rms(reference));
    }
}

TEST(AudioDecoderTest, ChannelsAreAveragedForRecognitionAndSummedForLoudness) {
    const auto averaged = AudioDecoder::decode(stereoFile(), AudioDecoder::ChannelMix::average);
    const auto summed = AudioDecoder::decode(stereoFile(), AudioDecoder::ChannelMix::sum);
    ASSERT_EQ(averaged.size(), 32000u);
    ASSERT_EQ(summed.size(), 32000u);
    EXPECT_NEAR(rms(averaged), 0.25 / std::sqrt(2.0), 0.005);
    EXPECT_NEAR(rms(summed), 0.5 / std::sqrt(2.0), 0.005);
}

TEST(AudioDecoderTest, SeekingCutsAtExactSamples) {
    const QString mp3 = SpeechFiles::convert(QStringLiteral("meeting.mp3"),
                                             {QStringLiteral("-i"), SpeechFiles::meeting().path,
                                              QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
    for (const QString& path : {SpeechFiles::meeting().path, mp3}) {
        SCOPED_TRACE(path.toStdString());
        const auto whole = AudioDecoder::decode(path);
        const auto part = AudioDecoder::decode(path, AudioDecoder::ChannelMix::average, 32.0, 33.75);
        ASSERT_EQ(part.size(), 28000u);
        // The piece lines up with the same stretch of the whole decode; a shift of one sample
        // already costs a quarter of the signal's level.
        double error = 0;
        for (std::size_t i = 0; i < part.size(); ++i)
            error += std::abs(part[i] - whole[512000 + i]);
        EXPECT_LT(error / double(part.size()), 0.05 * rms(whole));
        const auto tail = AudioDecoder::decode(path, AudioDecoder::ChannelMix::average, 60.0);
        EXPECT_NEAR(double(tail.size()), double(whole.size()) - 960000, 1);
    }
}

TEST(AudioDecoderTest, FilesThatAreNotAudioGiveADecoderError) {
    QTemporaryDir folder;
    QFile text(folder.filePath(QStringLiteral("notes.wav")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Это не звук, а просто текст.\n");
    text.close();
    const QString silentVideo = SpeechFiles::convert(
        QStringLiteral("video-only.mp4"),
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("color=c=black:s=64x48:r=5:d=1"), QStringLiteral("-c:v"), QStringLiteral("mpeg4")});
    for (const QString& path :
         {text.fileName(), silentVideo, folder.filePath(QStringLiteral("missing.wav"))}) {
        SCOPED_TRACE(path.toStdString());
        try {
            AudioDecoder::decode(path);
            ADD_FAILURE() << "decoded";
        } catch (const sorvel::ForeignError& error) {
            EXPECT_EQ(error.domain(), QStringLiteral("ffmpeg"));
            EXPECT_FALSE(error.userText().isEmpty());
        }
    }
}
