// The watched folder on the real inotify watcher, its settle time on a manual clock: what it takes
// from the folder, when, and what it leaves alone.
#include "SorvelProto/Notices/NoticeCenter.h"
#include "SorvelProto/Processing/WatchedFolder.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultDirectoryWatcher.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using namespace std::chrono_literals;

void append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

class WatchedFolderTest : public test::HomeTest {
protected:
    WatchedFolderTest() {
        QDir().mkpath(folder);
        TransientNotice::setSink([this](const QString& text) { notices.append(text); });
    }
    ~WatchedFolderTest() override {
        watched.reset();
        TransientNotice::setSink({});
    }
    void make() {
        WatchedFolder::Dependencies parts;
        parts.watcher = std::make_unique<vault::VaultDirectoryWatcher>(0.4);
        parts.onSweep = [this] { ++sweeps; };
        parts.clock = clock.clock();
        parts.hand = [this](const QStringList& files) { handed.append(files); };
        watched = std::make_unique<WatchedFolder>(std::move(parts));
    }
    // Changes a file and waits for the watcher's sweep that saw it.
    void change(const QString& name, const QByteArray& bytes) {
        const int before = sweeps;
        append(folder + QLatin1Char('/') + name, bytes);
        ASSERT_TRUE(test::waitUntil([&] { return sweeps > before; }));
    }
    // Moves the clock one timer period on and waits for the timer's sweep.
    void tick() {
        const int before = sweeps;
        clock.advance(2s);
        ASSERT_TRUE(test::waitUntil([&] { return sweeps > before; }));
    }
    QString at(const QString& name) const { return folder + QLatin1Char('/') + name; }

    const QString folder = home.path() + QStringLiteral("/Входящие");
    test::ManualClock clock;
    std::unique_ptr<WatchedFolder> watched;
    int sweeps = 0;
    QList<QStringList> handed;
    QStringList notices;
};

TEST_F(WatchedFolderTest, AGrowingFileIsTakenOnceSettledAndFilesPresentAtChoiceNever) {
    append(at(QStringLiteral("было.mp3")), "old");
    make();
    watched->choose(folder);
    ASSERT_TRUE(watched->watching());
    EXPECT_EQ(watched->folderText(), folder);

    change(QStringLiteral("запись.wav"), QByteArray(1000, 'a'));
    tick();
    change(QStringLiteral("запись.wav"), QByteArray(1000, 'b'));
    // The file present at the choice changes too: it stays untouched.
    change(QStringLiteral("было.mp3"), "more");
    tick();
    tick();
    EXPECT_TRUE(handed.isEmpty()) << "still within five seconds of its last change";
    tick();
    ASSERT_TRUE(test::waitUntil([&] { return !handed.isEmpty(); }));
    EXPECT_EQ(handed, QList<QStringList>{{at(QStringLiteral("запись.wav"))}});
    EXPECT_EQ(notices, QStringList{QStringLiteral("Новый файл в папке - разбираю")});
    EXPECT_FALSE(watched->lastSeenText().isEmpty());
    const Notice newest = NoticeCenter::shared().items().first();
    EXPECT_EQ(newest.kind, NoticeKind::reminder);
    EXPECT_EQ(newest.title, QStringLiteral("В папке появилось новое"));
    EXPECT_EQ(newest.detail, QStringLiteral("запись.wav"));
    // Nothing is settling: the timer has stopped, and more ticks take nothing again.
    EXPECT_FALSE(watched->settling());
    clock.advance(10s);
    change(QStringLiteral("было.mp3"), "again");
    EXPECT_EQ(handed.size(), 1);

    // Remembered across a relaunch.
    watched.reset();
    make();
    EXPECT_TRUE(watched->seen().contains(at(QStringLiteral("запись.wav"))));
}

TEST_F(WatchedFolderTest, SeveralReadyFilesGoTogetherAndOthersAreNeverTaken) {
    make();
    watched->choose(folder);
    QDir().mkpath(at(QStringLiteral("sub")));
    append(at(QStringLiteral("sub/inner.mp3")), "x");
    append(at(QStringLiteral(".hidden.mp3")), "x");
    append(at(QStringLiteral("photo.png")), "x");
    append(at(QStringLiteral("a.MP4")), "x");
    append(at(QStringLiteral("b.docx")), "x");
    change(QStringLiteral("c.m4a"), "x");
    // Calling start again while watching starts nothing and sweeps nothing.
    const int before = sweeps;
    watched->start();
    EXPECT_EQ(sweeps, before);
    tick();
    tick();
    tick();
    ASSERT_TRUE(test::waitUntil([&] { return !handed.isEmpty(); }));
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.first(), (QStringList{at(QStringLiteral("a.MP4")), at(QStringLiteral("b.docx")), at(QStringLiteral("c.m4a"))}));
    EXPECT_EQ(notices.last(), QStringLiteral("Новых файлов: 3 - разбираю"));
    EXPECT_EQ(NoticeCenter::shared().items().first().detail, QStringLiteral("a.MP4, b.docx, c.m4a"));
}

TEST_F(WatchedFolderTest, AfterStopALateTickOrChangeTakesNothing) {
    make();
    watched->choose(folder);
    change(QStringLiteral("late.wav"), "x");
    ASSERT_TRUE(watched->settling());
    watched->stop();
    EXPECT_FALSE(watched->watching());
    EXPECT_FALSE(watched->settling());
    const int before = sweeps;
    clock.advance(10s);
    append(at(QStringLiteral("late.wav")), "y");
    append(at(QStringLiteral("other.wav")), "y");
    // The stopped watcher reports nothing; give any stray callback the event loop to run in.
    test::spin(800ms);
    EXPECT_EQ(sweeps, before);
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_EQ(watched->folderText(), folder) << "the folder stays chosen";
}

TEST_F(WatchedFolderTest, DocumentsAlreadyThereAtTheFirstLaunchAreSeenAndAMissingFolderFailsToStart) {
    append(at(QStringLiteral("old.docx")), "x");
    append(at(QStringLiteral("old.mp3")), "x");
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.watch.path"), folder);
    make();
    EXPECT_TRUE(watched->seen().contains(at(QStringLiteral("old.docx"))));
    EXPECT_FALSE(watched->seen().contains(at(QStringLiteral("old.mp3"))));
    EXPECT_TRUE(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.watch.documentsSeeded")).toBool());
    watched->start();
    ASSERT_TRUE(watched->watching());
    tick();
    tick();
    tick();
    ASSERT_TRUE(test::waitUntil([&] { return !handed.isEmpty(); }));
    EXPECT_EQ(handed.first(), QStringList{at(QStringLiteral("old.mp3"))});

    watched.reset();
    QDir(folder).removeRecursively();
    make();
    watched->start();
    EXPECT_FALSE(watched->watching());
    EXPECT_EQ(watched->watchFailureText(), QStringLiteral("Папка для слежения не найдена. Выберите существующую папку."));
}

TEST(WatchedFolderRules, TheSeenListDropsVanishedPathsBeforeAnyPresentOne) {
    QSet<QString> seen;
    QSet<QString> present;
    for (int i = 0; i < 6; ++i) {
        const QString path = QStringLiteral("/f/%1").arg(i);
        seen.insert(path);
        if (i % 2 == 0) present.insert(path);
    }
    // Limit 4: the three present stay, the vanished that sorts last fills the room.
    EXPECT_EQ(WatchedFolder::trimmed(seen, present, 4), (QStringList{"/f/0", "/f/2", "/f/4", "/f/5"}));
    // More present than the limit: none of them is dropped.
    EXPECT_EQ(WatchedFolder::trimmed(seen, present, 2), (QStringList{"/f/0", "/f/2", "/f/4"}));
    EXPECT_EQ(WatchedFolder::trimmed(seen, present, 10).size(), 6);
}

} // namespace
