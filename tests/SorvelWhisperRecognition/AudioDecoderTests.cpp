#include "SorvelStorage/SorvelError.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SpeechFiles.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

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

// Fault mended: the import's probe took a file on its first decoded sample, and the decoder then
// refused the whole file for one packet it could not read further on, so damaged files became
// records whose transcription failed. Both now judge the same first packets by one rule: a
// refused packet loses its own samples, and a file whose packets are mostly refused is not audio.
TEST(AudioDecoderTest, DamagedFilesAreReadAsFarAsTheyHoldAudioAndTheProbeAgrees) {
    const QStringList tone{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=f=440:d=20:r=16000")};
    const QString wav = SpeechFiles::convert(QStringLiteral("tone-20s.wav"), tone);
    const QString m4a = SpeechFiles::convert(
        QStringLiteral("tone-20s.m4a"), tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")});
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray pcm = bytesOf(wav);
    const QByteArray aac = bytesOf(m4a);
    ASSERT_FALSE(pcm.isEmpty());
    ASSERT_FALSE(aac.isEmpty());
    QByteArray hole = aac;
    hole.replace(hole.size() / 2, 20000, sorvel::test::noiseBytes(20000));
    QByteArray scattered = aac;
    for (qsizetype i = 2000; i < scattered.size(); i += 500)
        scattered[i] = char(~scattered[i]);

    const struct {
        const char* name;
        QString file;
        QByteArray bytes;
        // The share of the 20 s the decoder gives back; none when the file is not audio.
        std::optional<std::pair<double, double>> kept;
    } cases[] = {
        {"a recording cut off in its first third", QStringLiteral("cut.wav"), pcm.left(pcm.size() / 3),
         std::pair{0.32, 0.34}},
        {"noise over a stretch in the middle", QStringLiteral("hole.m4a"), hole, std::pair{0.6, 0.95}},
        {"a byte spoilt every 500", QStringLiteral("scattered.m4a"), scattered, std::nullopt},
        // Its random bytes hold one frame header a decoder takes.
        {"random bytes", QStringLiteral("noise.aac"), sorvel::test::noiseBytes(30000, 53), std::nullopt},
    };
    QTemporaryDir folder;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path = folder.filePath(row.file);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(row.bytes);
        out.close();
        EXPECT_EQ(AudioDecoder::holdsAudio(path), row.kept.has_value());
        if (row.kept) {
            const auto samples = AudioDecoder::decode(path);
            EXPECT_GE(double(samples.size()), row.kept->first * 320000);
            EXPECT_LE(double(samples.size()), row.kept->second * 320000);
        } else {
            EXPECT_THROW(AudioDecoder::decode(path), sorvel::ForeignError);
        }
    }
}
