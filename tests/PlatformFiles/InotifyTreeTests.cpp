/*
 * Checks that a recursive watch built on inotify keeps matching the folders on disk as they are
 * made, moved, renamed or removed. Each test changes the disk, waits on the tree's descriptor and
 * calls read, which reports whether something changed and also brings the set of watches up to
 * date. That is why the isWatching checks come after a read.
 */
#include "Platform/Files/FileError.h"
#include "Platform/Files/InotifyTree.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {

using sorvel::platform::InotifyTree;
using sorvel::test::writeFile;

class InotifyTreeTest : public sorvel::test::HomeTest {
protected:
    void SetUp() override {
        // The root is a subfolder of the home, which leaves room beside it for folders that lie
        // outside the watched tree.
        root = home.path() + "/root";
        QDir().mkpath(root);
    }

    // Reads once events are pending (or gives an empty batch after a second).
    InotifyTree::Batch readWhenReady(InotifyTree& tree) {
        // The result of poll is not needed: after a timeout, read finds nothing and reports no
        // change. Each check that expects no change therefore costs the full second.
        pollfd fd{tree.descriptor(), POLLIN, 0};
        ::poll(&fd, 1, 1000);
        return tree.read();
    }

    QString root;
};

TEST_F(InotifyTreeTest, WatchesEveryVisibleFolderButNeverFollowsLinks) {
    QDir().mkpath(root + "/Проекты/2025/Январь");
    QDir().mkpath(root + "/.git/objects");
    QDir().mkpath(home.path() + "/outside/deep");
    ASSERT_TRUE(QFile::link(home.path() + "/outside", root + "/ссылка"));
    ASSERT_TRUE(QFile::link(root, root + "/Проекты/петля"));

    InotifyTree tree;
    EXPECT_FALSE(tree.open(root));
    // The root, Проекты, 2025 and Январь. Following the links would add the outside folders or
    // walk the root again through петля.
    EXPECT_EQ(tree.watchCount(), 4);
    EXPECT_TRUE(tree.isWatching(root + "/Проекты/2025/Январь"));
    EXPECT_FALSE(tree.isWatching(root + "/.git"));
    EXPECT_FALSE(tree.isWatching(root + "/ссылка"));
    EXPECT_FALSE(tree.isWatching(home.path() + "/outside/deep"));
}

TEST_F(InotifyTreeTest, FollowsFoldersMadeMovedInAndMovedOut) {
    InotifyTree tree;
    tree.open(root);

    // Both levels exist before the first read. An inotify watch covers a single folder, so the
    // root's watch tells only of the outer one, and the inner one has to be found by looking
    // inside it. The same holds for Y within the moved X.
    QDir().mkpath(root + "/Новая/вложенная");
    QDir().mkpath(home.path() + "/outside/X/Y");
    ASSERT_TRUE(QDir().rename(home.path() + "/outside/X", root + "/X"));
    QDir().mkpath(root + "/.скрытая");
    EXPECT_TRUE(readWhenReady(tree).changed);
    EXPECT_TRUE(tree.isWatching(root + "/Новая/вложенная"));
    EXPECT_TRUE(tree.isWatching(root + "/X/Y"));
    EXPECT_FALSE(tree.isWatching(root + "/.скрытая"));

    // An edit in place inside a folder watched later is seen.
    writeFile(root + "/X/Y/note.md", "a");
    EXPECT_TRUE(readWhenReady(tree).changed);

    // A watch belongs to the folder itself and survives a move, so X and Y would go on reporting
    // from outside unless their watches are dropped. The rename in the next step stays inside the
    // tree, so there the watches must remain under the new path.
    ASSERT_TRUE(QDir().rename(root + "/X", home.path() + "/outside/X"));
    ASSERT_TRUE(QDir().rename(root + "/Новая", root + "/Старая"));
    EXPECT_TRUE(readWhenReady(tree).changed);
    EXPECT_FALSE(tree.isWatching(root + "/X/Y"));
    EXPECT_FALSE(tree.isWatching(root + "/Новая/вложенная"));
    EXPECT_TRUE(tree.isWatching(root + "/Старая/вложенная"));
    writeFile(home.path() + "/outside/X/Y/note.md", "moved out: not ours any more");
    EXPECT_FALSE(readWhenReady(tree).changed);

    tree.removeWatches();
    EXPECT_EQ(tree.watchCount(), 0);
    writeFile(root + "/after.md", "x");
    EXPECT_FALSE(readWhenReady(tree).changed);
}

TEST_F(InotifyTreeTest, OverflowCountsAsAChangeAndResyncsTheWatches) {
    InotifyTree tree;
    tree.open(root);
    // Watched before the flood, so that its later move tests the removal of a stale watch.
    QDir().mkpath(root + "/existing");
    EXPECT_TRUE(readWhenReady(tree).changed);

    // More events than the kernel queues (16384 by default): each file gives IN_CREATE and
    // IN_CLOSE_WRITE. The folders made after the flood are only found by the resync.
    const QByteArray folder = QFile::encodeName(root);
    // 10000 files give about 20000 events, and nothing is read in between, so the queue overflows.
    for (int i = 0; i < 10000; ++i) {
        const QByteArray name = folder + "/f" + QByteArray::number(i);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    QDir().mkpath(root + "/late/inner");
    // The event for this move is lost as well, so the resync must also drop folders that are gone,
    // not just add new ones.
    ASSERT_TRUE(QDir().rename(root + "/existing", home.path() + "/gone"));

    const InotifyTree::Batch batch = readWhenReady(tree);
    EXPECT_TRUE(batch.overflowed);
    EXPECT_TRUE(batch.changed);
    EXPECT_TRUE(tree.isWatching(root + "/late/inner"));
    EXPECT_FALSE(tree.isWatching(root + "/existing"));
    // The root, late and late/inner.
    EXPECT_EQ(tree.watchCount(), 3);
}

TEST_F(InotifyTreeTest, RootThatIsNoFolderFails) {
    writeFile(home.path() + "/file.md", "x");
    // One path exists but is a regular file, the other does not exist. Both must throw and leave
    // the tree closed.
    for (const QString& path : {home.path() + "/file.md", home.path() + "/missing"}) {
        InotifyTree tree;
        EXPECT_THROW(tree.open(path), sorvel::platform::FileError) << path.toStdString();
        EXPECT_FALSE(tree.isOpen());
    }
}

} // namespace
