/*
 * Checks how a meeting's import key leads to the audio file of its recording session, on real
 * files in a test home folder. remember() writes a key and session pair into a JSON index in the
 * recordings root; audioURL() reads that index, then needs the session's metadata to list a mixed
 * track and the file itself to exist. The tests share state through the disk alone, so they plant
 * or read the index directly to see what the locator makes of it. They also cover damaged indexes,
 * sessions outside the root, writers on several threads, and the no-op locator.
 */
#include "SorvelMeetings/MeetingTranscriptAudioLocator.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <thread>

namespace {

using sorvel::meetings::MeetingTranscriptAudioLocator;
using sorvel::recorder::RecordingFileRegistry;
using sorvel::recorder::RecordingSessionID;
using sorvel::recorder::RecordingSessionState;
using sorvel::recorder::RecordingTrackKind;

// The parent folder is made first because QFile creates a file but not the folders above it. A
// failed ASSERT here returns from this helper only: the calling test is marked failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty bytes. Those parse to an empty JSON object, so a
// missing index shows up as a failed comparison.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class MeetingTranscriptAudioLocatorTest : public sorvel::test::HomeTest {
protected:
    // Members are initialised in the order they are declared, so root must stand before the
    // registry and the index path built from it, and the registry before the locator.
    QString root = home.path() + "/data/Recordings";
    RecordingFileRegistry registry{root};
    MeetingTranscriptAudioLocator locator = MeetingTranscriptAudioLocator::live(registry);
    QString index = root + "/transcript-audio-index.json";

    // A session folder with its session.json; its mixed track exists unless told otherwise.
    QString session(const QString& id, bool withMixedFile = true, bool listsMixed = true) {
        // The metadata always starts with the relative paths that the registry fills in. The two
        // flags then break one link each: no file on disk, or no mixed entry in session.json.
        auto metadata = RecordingFileRegistry::metadata({id}, RecordingSessionState::Name::stopped,
                                                        QDateTime::currentDateTimeUtc());
        if (!listsMixed) metadata.trackRelativePaths.erase(RecordingTrackKind::mixed);
        registry.writeMetadata(metadata);
        // The path is returned even when no file was written, so a caller can compare it with what
        // the locator finds.
        const QString mixed = root + "/" + id + "/mixed-whisper.m4a";
        if (withMixedFile) writeFile(mixed, "audio");
        return mixed;
    }
};

TEST_F(MeetingTranscriptAudioLocatorTest, RemembersMeetingsAndFindsTheirMixedTrack) {
    EXPECT_FALSE(locator.audioURL(std::nullopt));
    EXPECT_FALSE(locator.audioURL(QStringLiteral("import-1")));
    // Looking up a key must leave the disk alone: the recordings root is still absent after both
    // lookups.
    EXPECT_FALSE(QFileInfo::exists(root));

    const QString first = session("session-a");
    const QString second = session("session-b");
    locator.remember("import-1", RecordingSessionID{"session-a"});
    EXPECT_EQ(locator.audioURL(QStringLiteral("import-1")), first);
    // Another meeting comes in; a later remember for one key replaces its session.
    locator.remember("import-2", RecordingSessionID{"session-a"});
    locator.remember("import-1", RecordingSessionID{"session-b"});
    EXPECT_EQ(locator.audioURL(QStringLiteral("import-1")), second);
    EXPECT_EQ(locator.audioURL(QStringLiteral("import-2")), first);
    // The whole object is compared, so a stale pair or an extra key left by the second remember
    // for import-1 would fail here.
    EXPECT_EQ(QJsonDocument::fromJson(readFile(index)).object(),
              (QJsonObject{{"import-1", "session-b"}, {"import-2", "session-a"}}));
    // A copy of the locator, and one made afresh, read the same file.
    const MeetingTranscriptAudioLocator again = MeetingTranscriptAudioLocator::live(registry);
    EXPECT_EQ(again.audioURL(QStringLiteral("import-2")), first);
}

TEST_F(MeetingTranscriptAudioLocatorTest, EveryFaultOnTheWayGivesNothing) {
    // Each session lacks one thing that a lookup needs, while "ok" is complete and proves that the
    // index itself was readable.
    session("no-file", false);
    session("no-entry", true, false);
    QDir().mkpath(root + "/no-metadata");
    writeFile(root + "/broken/session.json", "{ not json");
    // Its session.json is also the source of the copy placed outside the root, so that folder is
    // complete and its location alone has to rule it out.
    session("ok");
    // A session that an edited index names outside the recordings folder, with all its files.
    writeFile(home.path() + "/data/outside/session.json", readFile(root + "/ok/session.json"));
    writeFile(home.path() + "/data/outside/mixed-whisper.m4a", "audio");

    writeFile(index, QJsonDocument(QJsonObject{{"file-deleted", "no-file"},
                                               {"no-mixed-track", "no-entry"},
                                               {"no-session-file", "no-metadata"},
                                               {"broken-session-file", "broken"},
                                               {"unknown-session", "gone"},
                                               {"parent", ".."},
                                               {"escape", "../outside"},
                                               {"fine", "ok"}})
                         .toJson());
    // Streaming the key into the failure message tells which fault slipped through.
    for (const char* key : {"file-deleted", "no-mixed-track", "no-session-file", "broken-session-file",
                            "unknown-session", "parent", "escape", "not-remembered"})
        EXPECT_FALSE(locator.audioURL(QString::fromLatin1(key))) << key;
    EXPECT_EQ(locator.audioURL(QStringLiteral("fine")), root + "/ok/mixed-whisper.m4a");
}

TEST_F(MeetingTranscriptAudioLocatorTest, AnUnreadableIndexCountsAsEmptyAndIsReplacedButKept) {
    const QString mixed = session("session-a");
    // Valid JSON of the wrong shape, text that does not parse, and an object with one value that
    // is not a string. In the third the import-2 pair is well formed, yet the lookup below finds
    // nothing: one bad value discards the whole index.
    for (const QByteArray& content : {QByteArray("[\"session-a\"]"), QByteArray("broken {"),
                                      QByteArray("{\"import-1\": 7, \"import-2\": \"session-a\"}")}) {
        SCOPED_TRACE(content.toStdString());
        writeFile(index, content);
        EXPECT_FALSE(locator.audioURL(QStringLiteral("import-2")));
        // The write starts from an empty index, so import-3 is the only key afterwards and nothing
        // is salvaged from the damaged content.
        locator.remember("import-3", RecordingSessionID{"session-a"});
        EXPECT_EQ(QJsonDocument::fromJson(readFile(index)).object(),
                  (QJsonObject{{"import-3", "session-a"}}));
        EXPECT_EQ(locator.audioURL(QStringLiteral("import-3")), mixed);
        // What the damaged index held is beside it, once.
        const QStringList kept =
            QDir(root).entryList({QStringLiteral("transcript-audio-index.broken-*.json")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readFile(root + "/" + kept.first()), content);
        // Removed so that the next round again finds exactly one kept file.
        QFile::remove(root + "/" + kept.first());
    }
    // A good index is never set aside.
    locator.remember("import-5", RecordingSessionID{"session-a"});
    EXPECT_TRUE(QDir(root)
                    .entryList({QStringLiteral("transcript-audio-index.broken-*.json")}, QDir::Files)
                    .isEmpty());
    locator.remember("import-3", RecordingSessionID{"session-a"});
    // An identifier that cannot name a folder is not written at all.
    locator.remember("import-4", RecordingSessionID{"../elsewhere"});
    EXPECT_EQ(QJsonDocument::fromJson(readFile(index)).object(),
              (QJsonObject{{"import-3", "session-a"}, {"import-5", "session-a"}}));
}

TEST_F(MeetingTranscriptAudioLocatorTest, OverlappingRemembersKeepEveryMeeting) {
    // Four threads write 25 distinct keys each into one index. Had two writers read the same old
    // content, the later write would drop the earlier key and the count would fall below 100.
    std::vector<std::thread> writers;
    for (int thread = 0; thread < 4; ++thread)
        writers.emplace_back([&, thread] {
            // Each thread works through its own copy, so whatever keeps the writes apart has to
            // hold across copies. The thread number is captured by value because the loop variable
            // changes while the threads run.
            const MeetingTranscriptAudioLocator copy = locator;
            for (int i = 0; i < 25; ++i)
                copy.remember(QStringLiteral("import-%1-%2").arg(thread).arg(i),
                              RecordingSessionID{"session"});
        });
    for (auto& writer : writers)
        writer.join();
    // No folder was made for "session", so remembering a pair does not depend on the session being
    // on disk.
    EXPECT_EQ(QJsonDocument::fromJson(readFile(index)).object().size(), 100);
}

TEST(MeetingTranscriptAudioLocatorNoopTest, RemembersNothingAndFindsNothing) {
    const MeetingTranscriptAudioLocator locator = MeetingTranscriptAudioLocator::noop();
    locator.remember("import-1", RecordingSessionID{"session-a"});
    EXPECT_FALSE(locator.audioURL(QStringLiteral("import-1")));
}

} // namespace
