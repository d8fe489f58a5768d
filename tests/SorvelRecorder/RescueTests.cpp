#include "AudioFiles.h"
#include "SorvelRecorder/AacFileEncoder.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelRecorder/AudioFileReader.h"
#include "SorvelRecorder/RecordingRescue.h"
#include "TaskResult.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <unistd.h>

namespace sorvel::recorder {
namespace {

using Kind = RecordingRescue::Outcome::Kind;
using Track = RecordingTrackKind;

class RescueTests : public sorvel::test::HomeTest {
protected:
    RecordingFileRegistry registry{home.path() + QStringLiteral("/Recordings")};
    RecordingRescue rescuer{registry};
    RecordingSessionID session{QStringLiteral("s1")};
    RecordingSessionPaths paths = registry.paths(session);
    QString temporary = home.path() + QStringLiteral("/tmp");
    sorvel::test::ScopedEnvironment environment;

    void SetUp() override {
        QDir().mkpath(temporary);
        environment.set("TMPDIR", temporary.toStdString());
        registry.prepareSessionDirectory(session);
    }
    QString url(Track kind) const { return *paths.url(kind); }
    // A CAF of the given length and channel count.
    void caf(Track kind, double seconds, int channels = 1) const {
        sorvel::test::writeConstantCaf(url(kind), std::vector<float>(size_t(channels), 0.25f),
                                       int(seconds * 48000));
    }
    void m4a(Track kind, double seconds) const {
        AacFileEncoder encoder(url(kind), true);
        encoder.write(*sorvel::test::toneBuffer(int64_t(seconds * 48000)));
        encoder.finish();
    }
    QStringList leftovers() const {
        return QDir(temporary).entryList(QDir::Files) +
               QDir(paths.directoryURL).entryList({QStringLiteral(".remix-*"), QStringLiteral(".*.tmp-*")}, QDir::Files | QDir::Hidden);
    }
};

TEST_F(RescueTests, rescueKeepsASoundMixOrRebuildsFromWhatSurvived) {
    struct Row {
        const char* name;
        std::optional<double> mixed, microphone, system;
        int microphoneChannels;
        Kind expected;
        std::vector<Track> from;
    };
    const std::vector<Row> rows = {
        {"short mix rebuilt from both", 0.9, 2.0, 1.5, 1, Kind::rebuilt, {Track::microphone, Track::system}},
        {"a mix of exactly a second is kept", 1.0, 2.0, 2.0, 1, Kind::found, {}},
        {"only the meeting audio survived",
         std::nullopt,
         std::nullopt,
         1.5,
         1,
         Kind::rebuilt,
         {Track::system}},
        {"six-channel microphone through a mono copy",
         std::nullopt,
         1.5,
         std::nullopt,
         6,
         Kind::rebuilt,
         {Track::microphone}},
        {"nothing of a second", std::nullopt, 0.5, 0.9, 1, Kind::nothing, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const Track kind : allRecordingTrackKinds)
            QFile::remove(url(kind));
        if (row.mixed) caf(Track::mixed, *row.mixed);
        if (row.microphone) caf(Track::microphone, *row.microphone, row.microphoneChannels);
        if (row.system) m4a(Track::system, *row.system);
        const qint64 before = QFileInfo(url(Track::mixed)).size();

        const RecordingRescue::Outcome outcome = test::await(rescuer.rescue(session));
        EXPECT_EQ(outcome.kind, row.expected);
        EXPECT_EQ(outcome.from, row.from);
        if (row.expected == Kind::nothing) {
            EXPECT_FALSE(QFile::exists(url(Track::mixed)));
        } else if (row.expected == Kind::found) {
            EXPECT_EQ(QFileInfo(url(Track::mixed)).size(), before);
        } else {
            const double longest = std::max(row.microphone.value_or(0), row.system.value_or(0));
            EXPECT_NEAR(*AudioFileDuration::seconds(url(Track::mixed)), longest, 0.05);
            EXPECT_EQ(AudioFileReader(url(Track::mixed)).format().channels, 2u);
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }
}

// Fault mended: a mix that a full disk kept from being written at the stop (absent, empty, or cut
// short) was taken for the recording, or nothing was. It is told from a whole one by the tracks
// beside it, and made again from them in one rename.
TEST_F(RescueTests, aMixTheStopCouldNotWriteIsToldAndMadeFromTheTracks) {
    struct Row {
        const char* name;
        // The mix's length; -1 for an empty file.
        std::optional<double> mixed, microphone, system;
        bool missing;
    };
    const std::vector<Row> rows = {
        {"no mix beside two tracks", std::nullopt, 5.0, 4.0, true},
        {"an empty mix", -1.0, 4.0, std::nullopt, true},
        {"a mix cut short", 2.0, 6.0, std::nullopt, true},
        {"a whole mix", 6.0, 6.0, 6.0, false},
        {"a mix short by less than the encoder pads", 5.5, 6.0, std::nullopt, false},
        {"no track of a second beside it", std::nullopt, 0.5, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const Track kind : allRecordingTrackKinds)
            QFile::remove(url(kind));
        if (row.mixed && *row.mixed < 0) {
            QFile empty(url(Track::mixed));
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        } else if (row.mixed) {
            caf(Track::mixed, *row.mixed);
        }
        if (row.microphone) caf(Track::microphone, *row.microphone);
        if (row.system) m4a(Track::system, *row.system);

        EXPECT_EQ(test::await(RecordingRescue::mixIsMissing(url(Track::mixed))), row.missing);
        EXPECT_FALSE(RecordingRescue::mixIsMissingNow(url(Track::microphone)))
            << "only a mixed track is made";
        if (!row.missing) continue;
        test::await(RecordingRescue::makeMix(url(Track::mixed)));
        const double longest = std::max(row.microphone.value_or(0), row.system.value_or(0));
        EXPECT_NEAR(*AudioFileDuration::seconds(url(Track::mixed)), longest, 0.05);
        EXPECT_FALSE(RecordingRescue::mixIsMissingNow(url(Track::mixed)));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    }
}

TEST_F(RescueTests, remixNeedsTheMicrophoneAndReplacesTheMixOnlyWhenDone) {
    m4a(Track::system, 2.0);
    try {
        test::await(rescuer.remix(session));
        ADD_FAILURE() << "remixed without a microphone";
    } catch (const RecordingRescue::RemixError& error) {
        EXPECT_EQ(error.reason(),
                  QStringLiteral("дорожки микрофона нет, она не читается или короче секунды"));
        EXPECT_EQ(error.userText(),
                  QStringLiteral("Не удалось собрать звук записи заново - подробности в журнале"));
    }
    EXPECT_FALSE(QFile::exists(url(Track::mixed)));

    caf(Track::microphone, 1.5, 6);
    EXPECT_EQ(test::await(rescuer.remix(session)), (std::vector{Track::microphone, Track::system}));
    EXPECT_NEAR(*AudioFileDuration::seconds(url(Track::mixed)), 2.0, 0.05);

    m4a(Track::system, 0.5);
    EXPECT_EQ(test::await(rescuer.remix(session)), std::vector{Track::microphone});
    EXPECT_NEAR(*AudioFileDuration::seconds(url(Track::mixed)), 1.5, 0.05);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

// Fault mended: a kill while a mix was made again left ".remix-<UUID>.m4a" in the record's folder
// for good, as large as the mix. The temporary is named as every temporary of ours is, so a sweep
// knows whether its writer is gone: one left by a gone writer goes, one of a live writer stays, and
// an earlier build's ".remix-" goes too.
TEST_F(RescueTests, WhatAKilledMixLeftIsSweptAndALiveMixsTemporaryStays) {
    const QString folder = paths.directoryURL;
    const QString gone = folder + QStringLiteral("/.") + QFileInfo(url(Track::mixed)).fileName() + QStringLiteral(".tmp-999999-abc");
    const QString live = folder + QStringLiteral("/.") + QFileInfo(url(Track::mixed)).fileName() +
                         QStringLiteral(".tmp-%1-abc").arg(::getppid());
    const QString earlier = folder + QStringLiteral("/.remix-6F9619FF-8B86-D011-B42D-00C04FC964FF.m4a");
    const QString other = folder + QStringLiteral("/.hidden-of-someone");
    for (const QString& path : {gone, live, earlier, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mix");
    }
    EXPECT_EQ(RecordingRescue::sweep(folder), 2);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_TRUE(QFileInfo::exists(live)) << "its writer still runs";
    EXPECT_TRUE(QFileInfo::exists(other));
    QFile::remove(live);

    // A mix made again sweeps first and leaves nothing beside it.
    caf(Track::microphone, 3.0);
    {
        QFile file(gone);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    RecordingRescue::makeMixNow(url(Track::mixed));
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(RescueTests, trackTests) {
    EXPECT_FALSE(rescuer.microphoneIsMultichannel(session));
    caf(Track::microphone, 0.2, 2);
    EXPECT_FALSE(rescuer.microphoneIsMultichannel(session));
    caf(Track::microphone, 0.2, 6);
    EXPECT_TRUE(rescuer.microphoneIsMultichannel(session));

    const QString link = home.path() + QStringLiteral("/via");
    ASSERT_TRUE(QFile::link(paths.directoryURL, link));
    EXPECT_TRUE(rescuer.isMixedTrack(link + QStringLiteral("/mixed-whisper.m4a"), session));
    EXPECT_TRUE(
        rescuer.isMixedTrack(paths.directoryURL + QStringLiteral("/./../s1/mixed-whisper.m4a"), session));
    EXPECT_FALSE(rescuer.isMixedTrack(url(Track::microphone), session));
}

} // namespace
} // namespace sorvel::recorder
