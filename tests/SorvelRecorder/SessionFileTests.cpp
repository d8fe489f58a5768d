#include "SorvelRecorder/CaptureErrorText.h"
#include "SorvelRecorder/RecordableApplication.h"
#include "SorvelRecorder/RecordingAudioSources.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "SorvelStorage/DecodingError.h"
#include "SorvelStorage/FileBounds.h"
#include "SorvelStorage/JsonCodec.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace sorvel::recorder {
namespace {

using Name = RecordingSessionState::Name;
using Case = RecorderError::Case;

QDateTime at(const char* text) {
    return *json::parseIsoDate(QString::fromLatin1(text));
}

RecordingSessionMetadata sample(const QString& id = QStringLiteral("6f1c2a10-8f2e-4c59-9d0e-5b8f3a2c7e11"),
                                RecordingSessionState state = Name::recording) {
    return RecordingFileRegistry::metadata({id}, state, at("2026-03-01T10:00:00Z"));
}

void writeText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The document of a session with the given state object and track object.
QByteArray document(const char* id, const char* state,
                    const char* tracks = R"({"mixed":"mixed-whisper.m4a"})") {
    return QStringLiteral(
               R"({"schemaVersion":1,"id":"%1","state":%2,"startedAt":"2026-03-01T10:00:00Z","tracks":%3})")
        .arg(QLatin1String(id), QLatin1String(state), QLatin1String(tracks))
        .toUtf8();
}

TEST(SessionFileTests, encodesTheStoredFormExactly) {
    RecordingSessionMetadata metadata = sample();
    metadata.state = RecordingSessionState::failed(Case::captureFailed);
    metadata.trackRelativePaths[RecordingTrackKind::screen] = QStringLiteral("shots/screen.mov");
    const QByteArray bytes = RecordingFileRegistry::encode(metadata);
    EXPECT_EQ(bytes.toStdString(), R"({
  "accumulatedPausedDuration": 0.0,
  "id": "6f1c2a10-8f2e-4c59-9d0e-5b8f3a2c7e11",
  "schemaVersion": 1,
  "startedAt": "2026-03-01T10:00:00Z",
  "state": {
    "error": "captureFailed",
    "name": "failed"
  },
  "tracks": {
    "microphone": "microphone.caf",
    "mixed": "mixed-whisper.m4a",
    "screen": "shots\/screen.mov",
    "system": "system.m4a"
  }
})");
    EXPECT_EQ(RecordingFileRegistry::decode(bytes), metadata);
}

TEST(SessionFileTests, readsLenientlyWhereAllowedAndRejectsTheRest) {
    struct Row {
        const char* name;
        QByteArray json;
        std::optional<QString> message; // nothing: it decodes
    };
    const QString unknownState = QStringLiteral("Unknown recording session state.");
    const std::vector<Row> rows = {
        {"no paused duration", document("a", R"({"name":"recording"})"), std::nullopt},
        {"stray error on recording", document("a", R"({"name":"recording","error":"nonsense"})"),
         std::nullopt},
        {"schema 7",
         QByteArray(document("a", R"({"name":"paused"})"))
             .replace("\"schemaVersion\":1", "\"schemaVersion\":7"),
         std::nullopt},
        {"empty tracks", document("a", R"({"name":"stopped"})", "{}"), std::nullopt},
        {"capitalised state", document("a", R"({"name":"Recording"})"), unknownState},
        {"unknown state", document("a", R"({"name":"running"})"), unknownState},
        {"failed without error", document("a", R"({"name":"failed"})"), QString()},
        {"failed with unknown error", document("a", R"({"name":"failed","error":"oops"})"), QString()},
        {"video track", document("a", R"({"name":"recording"})", R"({"video":"v.mov"})"),
         QStringLiteral("Unknown recording track kind.")},
        {"tracks as list", document("a", R"({"name":"recording"})", R"(["mixed","m.m4a"])"), QString()},
        {"no startedAt", R"({"schemaVersion":1,"id":"a","state":{"name":"idle"},"tracks":{}})", QString()},
        {"no id",
         R"({"schemaVersion":1,"state":{"name":"idle"},"startedAt":"2026-03-01T10:00:00Z","tracks":{}})",
         QString()},
        {"no state", R"({"schemaVersion":1,"id":"a","startedAt":"2026-03-01T10:00:00Z","tracks":{}})",
         QString()},
        {"no tracks",
         R"({"schemaVersion":1,"id":"a","state":{"name":"idle"},"startedAt":"2026-03-01T10:00:00Z"})",
         QString()},
        {"no schemaVersion",
         R"({"id":"a","state":{"name":"idle"},"startedAt":"2026-03-01T10:00:00Z","tracks":{}})", QString()},
        {"id as number",
         R"({"schemaVersion":1,"id":5,"state":{"name":"idle"},"startedAt":"2026-03-01T10:00:00Z","tracks":{}})",
         QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.message) {
            const RecordingSessionMetadata metadata = RecordingFileRegistry::decode(row.json);
            EXPECT_EQ(metadata.accumulatedPausedDuration, 0);
            EXPECT_FALSE(metadata.stoppedAt);
            continue;
        }
        try {
            (void)RecordingFileRegistry::decode(row.json);
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            if (!row.message->isEmpty()) {
                EXPECT_EQ(error.debugDescription(), *row.message);
            }
        }
    }
    const auto empty =
        RecordingFileRegistry::decode(document("a", R"({"name":"recording","error":"x"})", "{}"));
    EXPECT_EQ(empty.state, RecordingSessionState(Name::recording));
    EXPECT_FALSE(empty.relativePath(RecordingTrackKind::mixed));
}

TEST(SessionFileTests, stateAndSourceRules) {
    for (int raw = 0; raw <= int(Case::recoveryFailed); ++raw) {
        const auto failed = RecordingSessionState::failed(Case(raw));
        EXPECT_FALSE(failed.isActive());
        EXPECT_TRUE(failed.isRecoverableUnfinishedState());
        EXPECT_NE(failed, RecordingSessionState::failed(Case((raw + 1) % 14)));
        EXPECT_FALSE(RecorderError(Case(raw)).userText().isEmpty());
    }
    EXPECT_TRUE(RecordingSessionState(Name::stopping).isActive());
    EXPECT_FALSE(RecordingSessionState(Name::stopped).isRecoverableUnfinishedState());
    EXPECT_FALSE(RecordingSessionState(Name::idle).isRecoverableUnfinishedState());

    RecordingAudioSources application{false, RecordingAudioSources::SystemAudioScope::application("org.x")};
    EXPECT_FALSE(application.isEmpty());
    EXPECT_EQ(application.applicationBundleIdentifier(), QStringLiteral("org.x"));
    EXPECT_FALSE(RecordingAudioSources::preset().applicationBundleIdentifier());
    EXPECT_TRUE((RecordingAudioSources{false, RecordingAudioSources::SystemAudioScope::none()}).isEmpty());
    EXPECT_FALSE(RecordingAudioSources::microphoneOnly().capturesSystemAudio());

    const QString id = RecordingSessionID::generate().rawValue;
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
            .match(id)
            .hasMatch())
        << id.toStdString();
}

TEST(SessionFileTests, sourcesAndApplicationsRoundTripAndScopeNeedsOneKey) {
    using Scope = RecordingAudioSources::SystemAudioScope;
    for (const RecordingAudioSources& sources :
         {RecordingAudioSources::preset(), RecordingAudioSources::microphoneOnly(),
          RecordingAudioSources{false, Scope::application(QStringLiteral("org.telegram.desktop"))}}) {
        const nlohmann::json json = sources;
        EXPECT_EQ(json.get<RecordingAudioSources>(), sources);
    }
    EXPECT_EQ(nlohmann::json(Scope::application("a.b")).dump(),
              R"({"application":{"bundleIdentifier":"a.b"}})");
    EXPECT_EQ(nlohmann::json::parse(R"({"none":{},"extra":1})").get<Scope>(), Scope::none());
    for (const char* bad : {R"({"none":{},"everything":{}})", "{}"}) {
        try {
            (void)nlohmann::json::parse(bad).get<Scope>();
            ADD_FAILURE() << bad;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.debugDescription(),
                      QStringLiteral("Invalid number of keys found, expected one."));
        }
    }
    const RecordableApplication app{QStringLiteral("firefox"), QStringLiteral("Firefox"), true};
    EXPECT_EQ(nlohmann::json(app).get<RecordableApplication>(), app);
    EXPECT_THROW(
        (void)nlohmann::json::parse(R"({"bundleIdentifier":"a","name":"b"})").get<RecordableApplication>(),
        DecodingError);
}

class RegistryTests : public sorvel::test::HomeTest {
protected:
    QString root = home.path() + QStringLiteral("/data/Recordings");
    RecordingFileRegistry registry{root};
};

TEST_F(RegistryTests, writesReadsAndResolvesTracks) {
    EXPECT_EQ(RecordingFileRegistry::defaultRootDirectoryURL(),
              home.dataHome() + QStringLiteral("/Sorvel/Recordings"));
    RecordingSessionMetadata metadata = sample();
    metadata.startedAt = metadata.startedAt.addMSecs(750);
    registry.writeMetadata(metadata);
    const RecordingSessionPaths paths = registry.paths(metadata.id);
    EXPECT_EQ(paths.directoryURL, root + QStringLiteral("/") + metadata.id.rawValue);
    EXPECT_EQ(*paths.url(RecordingTrackKind::mixed),
              paths.directoryURL + QStringLiteral("/mixed-whisper.m4a"));
    EXPECT_EQ(paths.trackURLs.size(), 4u);
    EXPECT_TRUE(QFile::exists(paths.metadataURL));
    const RecordingSessionMetadata read = registry.readMetadata(metadata.id);
    EXPECT_EQ(read.startedAt, at("2026-03-01T10:00:00Z"));

    metadata.trackRelativePaths.erase(RecordingTrackKind::screen);
    metadata.trackRelativePaths[RecordingTrackKind::system] = QStringLiteral("meeting.m4a");
    EXPECT_FALSE(registry.trackURL(RecordingTrackKind::screen, metadata));
    EXPECT_EQ(registry.trackURL(RecordingTrackKind::system, metadata),
              paths.directoryURL + QStringLiteral("/meeting.m4a"));
    // A stored name never leads out of the session folder.
    for (const char* name : {"../../outside.m4a", "/etc/passwd", "..", "sub/../../x"}) {
        metadata.trackRelativePaths[RecordingTrackKind::system] = QString::fromLatin1(name);
        EXPECT_FALSE(registry.trackURL(RecordingTrackKind::system, metadata)) << name;
    }
}

TEST_F(RegistryTests, refusesIdentifiersThatAreNotOneFolderName) {
    for (const QString& id :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/b"),
          QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("line\nbreak")}) {
        SCOPED_TRACE(id.toStdString());
        try {
            registry.writeMetadata(sample(id));
            ADD_FAILURE() << "written";
        } catch (const RecorderError& error) {
            EXPECT_EQ(error, Case::recoveryFailed);
        }
        EXPECT_THROW((void)registry.readMetadata({id}), RecorderError);
    }
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/data/x")));
    EXPECT_THROW((void)registry.readMetadata({QStringLiteral("missing")}), RecorderError);
}

TEST_F(RegistryTests, scanListsUnfinishedSessionsAndReportsBadFilesApart) {
    EXPECT_TRUE(registry.recoverUnfinishedSessions().empty());
    EXPECT_FALSE(QFileInfo::exists(root));

    const std::vector<std::pair<QString, RecordingSessionState>> saved = {
        {QStringLiteral("s-recording"), Name::recording},
        {QStringLiteral("s-paused"), Name::paused},
        {QStringLiteral("s-preparing"), Name::preparing},
        {QStringLiteral("s-stopping"), Name::stopping},
        {QStringLiteral("s-failed"), RecordingSessionState::failed(Case::writerFailed)},
        {QStringLiteral("s-idle"), Name::idle},
        {QStringLiteral("s-stopped"), Name::stopped},
    };
    for (const auto& [id, state] : saved)
        registry.writeMetadata(sample(id, state));
    writeText(root + QStringLiteral("/plain-file"), "x");
    writeText(root + QStringLiteral("/.hidden/session.json"),
              RecordingFileRegistry::encode(sample(".hidden")));
    QDir().mkpath(root + QStringLiteral("/no-session-file"));
    writeText(root + QStringLiteral("/broken/session.json"), "{not json");
    // A file whose id points elsewhere is not taken at its word.
    writeText(root + QStringLiteral("/impostor/session.json"),
              RecordingFileRegistry::encode(sample("../s-recording")));
    // Fault mended: tracks nested this deep crashed the scan.
    writeText(root + QStringLiteral("/deep/session.json"),
              document("deep", R"({"name":"recording"})",
                       QByteArray(100000, '[').append(QByteArray(100000, ']')).constData()));
    // Fault mended: the parser took a NUL byte for the end, so a file whose tail was lost behind
    // one read as whole.
    writeText(root + QStringLiteral("/cut-at-nul/session.json"),
              RecordingFileRegistry::encode(sample("cut-at-nul", Name::recording)) + QByteArray("\0{\"b\":[", 7));
    // Fault mended: a file of any size was read whole and parsed. One larger than a session can
    // be is refused unread (a sparse file: its size is all that is looked at).
    {
        QDir().mkpath(root + QStringLiteral("/huge"));
        QFile huge(root + QStringLiteral("/huge/session.json"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write(RecordingFileRegistry::encode(sample("huge", Name::recording)));
        ASSERT_TRUE(huge.resize(FileBounds::bound(FileBounds::Holds::session) + 1));
    }
    // The temporary of a write that a kill cut short (its process is gone) goes; the file stays.
    const QString leftover = root + QStringLiteral("/s-paused/.session.json.tmp-2147483000-k1ll");
    writeText(leftover, "{}");

    const RecordingFileRegistry::UnfinishedSessionScan scan = registry.scanUnfinishedSessions();
    QStringList listed;
    for (const RecordingSessionMetadata& metadata : scan.sessions)
        listed << metadata.id.rawValue;
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"s-failed", "s-paused", "s-preparing", "s-recording", "s-stopping"}));
    QStringList unreadable;
    for (const auto& entry : scan.unreadable)
        unreadable << entry.folderName;
    unreadable.sort();
    EXPECT_EQ(unreadable, (QStringList{"broken", "cut-at-nul", "deep", "huge", "impostor"}));
    EXPECT_FALSE(QFileInfo::exists(leftover));
}

TEST_F(RegistryTests, rootThatIsAFileFailsTheScan) {
    writeText(root, "not a folder");
    try {
        (void)registry.scanUnfinishedSessions();
        ADD_FAILURE() << "scanned";
    } catch (const RecorderError& error) {
        EXPECT_EQ(error, Case::recoveryFailed);
    }
}

// Fault mended: a failed write said only the user text; the journal and the trace text now carry
// the system's reason (never the path, which names the user's home).
TEST_F(RegistryTests, aFailedWriteCarriesItsCause) {
    const RecordingSessionMetadata metadata = sample();
    const RecordingSessionPaths paths = registry.paths(metadata.id);
    ASSERT_TRUE(QDir().mkpath(paths.metadataURL));
    try {
        registry.writeMetadata(metadata);
        ADD_FAILURE() << "written";
    } catch (const RecorderError& error) {
        EXPECT_EQ(error, Case::recoveryFailed);
        EXPECT_EQ(error.userText(),
                  QStringLiteral("Не удалось сохранить или восстановить метаданные записи."));
        EXPECT_EQ(error.traceText().toStdString(),
                  "RecorderError.recoveryFailed (session.json: Is a directory)");
        EXPECT_EQ(CaptureErrorText::describe(error), error.traceText());
    }
    EXPECT_EQ(QDir(paths.directoryURL).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("session.json")});

    writeText(root + QStringLiteral("/taken"), "a file where the session folder belongs");
    try {
        registry.writeMetadata(sample(QStringLiteral("taken")));
        ADD_FAILURE() << "written";
    } catch (const RecorderError& error) {
        EXPECT_EQ(error.traceText().toStdString(),
                  "RecorderError.recoveryFailed (session folder: Not a directory)");
    }
}

TEST_F(RegistryTests, failedWriteKeepsThePreviousFile) {
    const RecordingSessionMetadata metadata = sample();
    registry.writeMetadata(metadata);
    const QString folder = registry.paths(metadata.id).directoryURL;
    if (geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    RecordingSessionMetadata changed = metadata;
    changed.state = Name::stopped;
    EXPECT_THROW(registry.writeMetadata(changed), RecorderError);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(registry.readMetadata(metadata.id), metadata);
}

} // namespace
} // namespace sorvel::recorder
