// The silence test over real audio files and the titles of records made from files.
#include "SorvelProto/Processing/ImportQueue.h"
#include "SorvelProto/Processing/TrackSilence.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "SorvelProto/Titles/AutoTitle.h"
#include "support/ChildProcess.h"
#include "support/TestHome.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace sorvel;
using namespace sorvel::proto;

// A 32-bit float WAV, channels interleaved, with exactly the given samples.
void writeFloatWav(const QString& path, int rate, int channels, const std::vector<float>& interleaved) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 data = quint32(interleaved.size() * 4);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + data);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(3) << quint16(channels) << quint32(rate) << quint32(rate * channels * 4)
        << quint16(channels * 4) << quint16(32);
    out.writeRawData("data", 4);
    out << data;
    for (const float sample : interleaved)
        out.writeRawData(reinterpret_cast<const char*>(&sample), 4);
}

class TrackSilenceTest : public test::HomeTest {
protected:
    static constexpr int rate = 8000;

    // Seconds of mono silence with single samples set at the given seconds.
    QString file(double seconds, const std::vector<std::pair<double, float>>& clicks, int channels = 1,
                 int channel = 0) {
        std::vector<float> samples(size_t(seconds * rate) * size_t(channels), 0.0f);
        for (const auto& [at, value] : clicks)
            samples[size_t(at * rate) * size_t(channels) + size_t(channel)] = value;
        const QString path = home.path() + QStringLiteral("/t%1.wav").arg(++m_made);
        writeFloatWav(path, rate, channels, samples);
        return path;
    }

private:
    int m_made = 0;
};

TEST_F(TrackSilenceTest, OneLoudSampleAnywhereIsSound) {
    struct Case {
        const char* name;
        double seconds;
        std::vector<std::pair<double, float>> clicks;
        bool silent;
    };
    const std::vector<Case> cases{
        {"digital silence", 60, {}, true},
        {"a click in the first window", 60, {{1.5, 0.0002f}}, false},
        {"a click in the middle window", 60, {{30.9, -0.0002f}}, false},
        {"a click in the last window", 60, {{59.999, 0.0002f}}, false},
        // Fault mended: only the first, middle and last two seconds were read, so a call whose
        // pauses fell there was judged silent.
        {"sound away from the start, middle and end", 60, {{10, 0.5f}, {15, 0.5f}, {19.9, 0.5f}}, false},
        {"one click in the last second but one", 60, {{58.5, 0.0002f}}, false},
        {"exactly the threshold is quiet", 60, {{1, 0.0001f}}, true},
        {"a one-second file is read whole", 1, {{0.9, 0.0002f}}, false},
        {"a short quiet file", 1, {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackSilence::isSilent(file(c.seconds, c.clicks)), c.silent) << c.name;
}

// A recording's own format: speech between pauses at the start, the middle and the end of a
// 34-second AAC track, as a call that was judged silent had it.
TEST_F(TrackSilenceTest, ACallWhosePausesFallAtTheStartMiddleAndEndHasSound) {
    const QString call = home.path() + QStringLiteral("/mixed-whisper.m4a");
    test::ChildProcess::run(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                       QStringLiteral("-i"), QStringLiteral("sine=frequency=300:duration=34:sample_rate=48000"),
                       QStringLiteral("-af"),
                       QStringLiteral("volume=0:enable='lt(t,3)+between(t,15,19)+gt(t,31)'"),
                       QStringLiteral("-c:a"), QStringLiteral("aac"), call});
    EXPECT_FALSE(TrackSilence::isSilent(call));
    const QString quiet = home.path() + QStringLiteral("/quiet.m4a");
    test::ChildProcess::run(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                       QStringLiteral("-i"), QStringLiteral("anullsrc=sample_rate=48000:channel_layout=mono"),
                       QStringLiteral("-t"), QStringLiteral("34"), QStringLiteral("-c:a"), QStringLiteral("aac"), quiet});
    EXPECT_TRUE(TrackSilence::isSilent(quiet));
}

TEST_F(TrackSilenceTest, EveryChannelCounts) {
    EXPECT_FALSE(TrackSilence::isSilent(file(10, {{5, 0.001f}}, 2, 1)));
    EXPECT_TRUE(TrackSilence::isSilent(file(10, {}, 2, 1)));
}

TEST_F(TrackSilenceTest, WhatCannotBeReadHasSound) {
    const QString empty = home.path() + QStringLiteral("/empty.wav");
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_FALSE(TrackSilence::isSilent(empty));
    const QString garbage = home.path() + QStringLiteral("/garbage.m4a");
    QFile bad(garbage);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    EXPECT_FALSE(TrackSilence::isSilent(garbage));
    EXPECT_FALSE(TrackSilence::isSilent(home.path() + QStringLiteral("/missing.caf")));
    const QString noFrames = home.path() + QStringLiteral("/frames.wav");
    writeFloatWav(noFrames, rate, 1, {});
    EXPECT_FALSE(TrackSilence::isSilent(noFrames));
    const QString noRate = home.path() + QStringLiteral("/rate.wav");
    writeFloatWav(noRate, 0, 1, std::vector<float>(100, 0.0f));
    EXPECT_FALSE(TrackSilence::isSilent(noRate));
}

class RecordNameTest : public test::HomeTest {};

TEST_F(RecordNameTest, SessionTracksGetADatedTitleOthersTheirName) {
    const QString session = home.path() + QStringLiteral("/session");
    const QString loose = home.path() + QStringLiteral("/loose");
    QDir().mkpath(session);
    QDir().mkpath(loose);
    QFile(session + QStringLiteral("/session.json")).open(QIODevice::WriteOnly);
    for (const QString& folder : {session, loose})
        for (const char* name : {"microphone.caf", "interview.m4a", "mixed-whisper.m4a"})
            QFile(folder + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);

    const QString track = session + QStringLiteral("/microphone.caf");
    const QDateTime born = QFileInfo(track).birthTime();
    const QDateTime day = born.isValid() ? born : QDateTime::currentDateTime();
    EXPECT_EQ(RecordName::forFile(track), AutoTitle::withDate(QStringLiteral("Запись"), day));
    EXPECT_TRUE(RecordName::forFile(track).startsWith(QStringLiteral("Запись · ")));
    EXPECT_EQ(RecordName::forFile(session + QStringLiteral("/mixed-whisper.m4a")),
              AutoTitle::withDate(QStringLiteral("Запись"), day));
    EXPECT_EQ(RecordName::forFile(loose + QStringLiteral("/microphone.caf")), QStringLiteral("microphone"));
    EXPECT_EQ(RecordName::forFile(session + QStringLiteral("/interview.m4a")), QStringLiteral("interview"));
    EXPECT_EQ(RecordName::forFile(loose + QStringLiteral("/interview.m4a")), QStringLiteral("interview"));
}

// Fault mended: a recording cut short and rescued at the next start was dated at the rescue, as
// its mix is made then. The record of a session's track keeps the time its call began; a file the
// session does not list, or a session file that does not read, keeps the file's own time.
TEST_F(RecordNameTest, ASessionsTrackIsDatedWhenItsCallBegan) {
    using recorder::RecordingFileRegistry;
    const QString folder = home.path() + QStringLiteral("/Recordings/S-call");
    QDir().mkpath(folder);
    const QDateTime began = QDateTime::currentDateTimeUtc().addDays(-3).addSecs(-3 * 3600);
    const auto session = RecordingFileRegistry::metadata(recorder::RecordingSessionID{QStringLiteral("S-call")},
                                                         recorder::RecordingSessionState{}, began);
    QFile metadata(folder + QStringLiteral("/session.json"));
    ASSERT_TRUE(metadata.open(QIODevice::WriteOnly));
    metadata.write(RecordingFileRegistry::encode(session));
    metadata.close();
    for (const char* name : {"mixed-whisper.m4a", "microphone.caf", "other.m4a"})
        QFile(folder + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);
    // Whole seconds, as session.json keeps them.
    const QDateTime call = QDateTime::fromSecsSinceEpoch(began.toSecsSinceEpoch());

    for (const char* name : {"mixed-whisper.m4a", "microphone.caf"}) {
        const QString track = folder + QLatin1Char('/') + QLatin1String(name);
        EXPECT_EQ(ImportQueue::dateOf(track), call) << name;
        EXPECT_EQ(RecordName::forFile(track), AutoTitle::withDate(QStringLiteral("Запись"), call.toLocalTime())) << name;
    }
    const QString unlisted = folder + QStringLiteral("/other.m4a");
    EXPECT_LT(std::abs(ImportQueue::dateOf(unlisted).secsTo(QDateTime::currentDateTime())), 60);

    metadata.open(QIODevice::WriteOnly | QIODevice::Truncate);
    metadata.write("{\"id\": ");
    metadata.close();
    EXPECT_LT(std::abs(ImportQueue::dateOf(folder + QStringLiteral("/microphone.caf")).secsTo(QDateTime::currentDateTime())), 60)
        << "a damaged session file leaves the file's own time";
}

} // namespace
