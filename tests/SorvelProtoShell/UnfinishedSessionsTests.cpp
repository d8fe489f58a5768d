// Recordings left without a record, on real session folders and session files in the test's own
// data folder, a real library and the real Trash: what the look finds and leaves alone (a record's
// folder, the running recording's, one being processed, the recordings a damaged library file or
// its previous copy files), the notice once per launch, the strip's moves into the Trash (none
// while the library is damaged, a question before more than one), and the counts' Russian forms.

#include "../SorvelProto/JournalFiles.h"
#include "../SorvelProtoLibrary/MeetingsLibrary.h"
#include "Library/Library.h"
#include "Notes/NotesState.h"
#include "Notices/NoticeCenter.h"
#include "Recording/RecordingState.h"
#include "Services/RecordingsFolder.h"
#include "Settings/UnfinishedSessions.h"
#include "RootState/AppState.h"
#include "ShellFixture.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

class UnfinishedSessionsTest : public test::ShellTest {
protected:
    UnfinishedSessionsTest() {
        library.hideIntroduction();
        sessions.app = &state;
    }

    QString root() const { return RecordingsFolder::path(); }
    // A session folder with the given files; with a state, also its session.json.
    QString folder(const QString& name, const QStringList& files,
                   std::optional<recorder::RecordingSessionState::Name> saved = std::nullopt,
                   const QDateTime& started = QDateTime::fromSecsSinceEpoch(1700000000)) {
        const QString path = root() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        for (const QString& file : files) {
            QFile out(path + QLatin1Char('/') + file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(1500, 'a'));
        }
        if (saved)
            recorder::RecordingFileRegistry(root()).writeMetadata(
                recorder::RecordingFileRegistry::metadata({name}, *saved, started));
        return path;
    }
    QStringList foundIDs() const {
        QStringList ids;
        for (const auto& entry : sessions.found())
            ids.append(entry.id);
        return ids;
    }

    Library library{manual.clock()};
    NotesState notes{nullptr};
    RecordingState recording{false};
    AppState state{library, notes, recording, manual.clock()};
    QStringList busy;
    UnfinishedSessions sessions{library, RecordingsFolder::path(), [this] { return busy; }};
};

TEST_F(UnfinishedSessionsTest, TheLookFindsLeftoversAndLeavesAloneWhatIsInUse) {
    using Name = recorder::RecordingSessionState::Name;
    folder("crashed", {"microphone.caf", "mixed-whisper.m4a"}, Name::recording,
           QDateTime::fromSecsSinceEpoch(1700000300));
    folder("no-tracks", {}, Name::failed);
    folder("loose", {"notes.txt", "system.m4a"});
    folder("capitals", {"Interview.WAV"});
    folder("text-only", {"readme.txt"});
    folder("live", {"microphone.caf"}, Name::recording);
    folder("processing", {"mixed-whisper.m4a"}, Name::stopped);
    const auto kept = addRecording(library, QStringLiteral("Готовая"), QStringLiteral("kept"));
    recorder::RecordingFileRegistry(root()).writeMetadata(
        recorder::RecordingFileRegistry::metadata({"kept"}, Name::failed, QDateTime::currentDateTimeUtc()));
    busy = {root() + QStringLiteral("/live"), root() + QStringLiteral("/processing")};

    sessions.look();
    QStringList ids = foundIDs();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"capitals", "crashed", "loose"}));
    for (const auto& entry : sessions.found()) {
        if (entry.id == "crashed") {
            EXPECT_EQ(entry.audio, root() + QStringLiteral("/crashed/mixed-whisper.m4a"));
            EXPECT_EQ(entry.startedAt, QDateTime::fromSecsSinceEpoch(1700000300)) << "from the session file";
        }
        if (entry.id == "loose") EXPECT_EQ(entry.audio, root() + QStringLiteral("/loose/system.m4a"));
        if (entry.id == "capitals")
            EXPECT_EQ(entry.audio, root() + QStringLiteral("/capitals/Interview.WAV"));
    }
    EXPECT_NE(sessions.weight(), "пусто");

    // "Убрать" moves the leftovers and the empty folders, never the live one or a record's.
    sessions.trashAll();
    EXPECT_EQ(state.undoNotice(), "В Корзине: 3 записи");
    EXPECT_TRUE(sessions.found().isEmpty());
    for (const char* gone : {"crashed", "loose", "capitals", "text-only", "no-tracks"})
        EXPECT_FALSE(QFileInfo::exists(root() + QLatin1Char('/') + QLatin1String(gone))) << gone;
    for (const char* stays : {"live", "processing"})
        EXPECT_TRUE(QFileInfo::exists(root() + QLatin1Char('/') + QLatin1String(stays))) << stays;
    EXPECT_TRUE(QFileInfo::exists(kept.audio));
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/files/crashed")));

    sessions.look();
    sessions.trashAll();
    EXPECT_EQ(state.undoNotice(), "Убирать нечего");
}

TEST_F(UnfinishedSessionsTest, TheNoticeComesOncePerLaunchAndTheDataPageLooksAgain) {
    sessions.lookOnce();
    EXPECT_TRUE(NoticeCenter::shared().items().isEmpty()) << "nothing found, nothing told";
    folder("left", {"mixed-whisper.m4a"}, recorder::RecordingSessionState::Name::paused);
    sessions.lookOnce();
    EXPECT_TRUE(sessions.found().isEmpty()) << "only the first call of a launch looks";

    UnfinishedSessions relaunched{library, root(), [] { return QStringList(); }};
    relaunched.app = &state;
    relaunched.lookOnce();
    ASSERT_EQ(NoticeCenter::shared().items().size(), 1);
    const Notice& notice = NoticeCenter::shared().items().first();
    EXPECT_EQ(notice.kind, NoticeKind::conflict);
    EXPECT_EQ(notice.title, "1 запись без расшифровки");
    EXPECT_EQ(notice.detail, QStringLiteral("Остались на диске после прерванного разбора · ") +
                                 relaunched.weight() + QStringLiteral(". Разобрать можно на главной."));
    EXPECT_EQ(relaunched.headline(), "Одна запись без расшифровки");

    // The strip was put off; the data page's look brings it back into view.
    relaunched.setDismissed(true);
    state.show(QStringLiteral("library"));
    relaunched.cleanOrphans();
    EXPECT_FALSE(relaunched.dismissed());
    EXPECT_EQ(state.route(), Route::add);
    EXPECT_EQ(state.addMode(), AddMode::idle);
    EXPECT_EQ(state.undoNotice(), QStringLiteral("1 запись без расшифровки · ") + relaunched.weight());

    // Without an import queue nothing is taken, so the offer stays.
    relaunched.process();
    EXPECT_EQ(relaunched.count(), 1);
    QStringList imported;
    relaunched.import = [&](const QStringList& files) {
        imported = files;
        return true;
    };
    relaunched.process();
    EXPECT_EQ(imported, QStringList{root() + QStringLiteral("/left/mixed-whisper.m4a")});
    EXPECT_EQ(relaunched.count(), 0);
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/left"))) << "the folder stays where it is";
}

// Fault mended: right after a damaged library file, the recordings of its records that the list
// no longer showed were offered as leftovers, and one click moved them all to the Trash.
TEST_F(UnfinishedSessionsTest, RecordingsADamagedLibraryFiledAreNoLeftoversAndNoneGoesToTheTrash) {
    using Name = recorder::RecordingSessionState::Name;
    const proto::LibraryStore::Saved nine = test::meetingsLibrary(9, root());
    const QByteArray whole = proto::LibraryStore::encode(nine);
    test::writeFile(proto::LibraryStore::previousCopyPath(), whole);
    test::writeFile(proto::LibraryStore::fileURL(), whole.left(whole.size() / 2));
    for (const auto& item : nine.items)
        folder(QStringLiteral("S-%1").arg(item.id), {"mixed-whisper.m4a", "microphone.caf"}, Name::stopped);
    folder("S-left", {"mixed-whisper.m4a"}, Name::recording);

    Library damaged(manual.clock());
    ASSERT_TRUE(damaged.damaged());
    UnfinishedSessions leftovers{damaged, root(), [] { return QStringList(); }};
    leftovers.app = &state;
    QStringList canTrash;
    QObject::connect(&leftovers, &UnfinishedSessions::canTrashChanged, [&] {
        canTrash.append(leftovers.canTrash() ? "yes" : "no");
    });
    leftovers.setLooked(true);
    leftovers.look();
    ASSERT_EQ(leftovers.count(), 1) << "only the recording no copy of the library holds";
    EXPECT_EQ(leftovers.found().first().id, "S-left");
    EXPECT_FALSE(leftovers.canTrash());
    leftovers.trashAll();
    for (const auto& item : nine.items)
        EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/S-%1/mixed-whisper.m4a").arg(item.id))) << item.id;
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/S-left")));
    EXPECT_FALSE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/files")));

    // Repaired, the library holds all nine: what is left over may go, and only that.
    damaged.restorePrevious();
    EXPECT_EQ(canTrash, QStringList{"yes"});
    ASSERT_EQ(leftovers.count(), 1);
    EXPECT_FALSE(leftovers.asksBeforeTrash()) << "one goes without a question";
    leftovers.trashAll();
    EXPECT_EQ(state.undoNotice(), "В Корзине: 1 запись");
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/S-left")));
    for (const auto& item : nine.items)
        EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/S-%1/mixed-whisper.m4a").arg(item.id))) << item.id;
    damaged.flush();
}

TEST_F(UnfinishedSessionsTest, CountsTakeTheirRussianFormsAndEmptyFoldersWeighNothing) {
    const struct {
        qint64 count;
        const char* text;
    } cases[] = {{1, "1 запись"},   {2, "2 записи"},   {5, "5 записей"},     {11, "11 записей"},
                 {21, "21 запись"}, {22, "22 записи"}, {112, "112 записей"}, {101, "101 запись"}};
    for (const auto& c : cases)
        EXPECT_EQ(UnfinishedSessions::records(c.count), c.text) << c.count;
    EXPECT_EQ(sessions.folderSize(), "пусто");
    EXPECT_EQ(sessions.weight(), "пусто");
    EXPECT_EQ(UnfinishedSessions::folderAudio({"a.txt", "microphone.caf", "mixed.m4a"}), "mixed.m4a");
    EXPECT_EQ(UnfinishedSessions::folderAudio({"a.txt"}), std::nullopt);
}

} // namespace
