/*
 * Checks the folder watcher against real file changes: what it reports, how it gathers bursts into
 * one call, and how it shuts down. Most tests start a watcher on a temporary root, change files,
 * and use settlesAt() to wait for an exact number of handler calls. Hooks on the stream operations
 * and on the release of the context make the teardown order visible. State shared with handlers is
 * atomic or under a mutex, since they run outside the test's own flow. The watch limit is tested
 * by running this same program again in a user namespace with a lowered limit.
 */
#include "Platform/Files/InotifyTree.h"
#include "SorvelVault/VaultDirectoryWatcher.h"
#include "SorvelVault/VaultWatcherError.h"
#include "VaultTestTree.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using sorvel::test::ChildProcess;
using sorvel::test::spin;
using sorvel::test::waitUntil;
using sorvel::test::writeFile;
using sorvel::vault::VaultDirectoryWatcher;
using sorvel::vault::VaultWatcherError;
using Operation = VaultDirectoryWatcher::StreamOperation;

// In seconds. The waiting time in settlesAt() is derived from it.
constexpr double kLatency = 0.4;

// The changes come from a separate process, as they would from another program.
void shell(const QString& script) {
    ChildProcess::run("sh", {"-c", script});
}

// Threads named after the watcher's queue in this process.
int watcherThreads() {
    int count = 0;
    // The kernel keeps at most 15 characters of a thread name, and this one has 14, so it can be
    // compared whole. The comm file ends in a line break, hence the trimming.
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (sorvel::test::readFile("/proc/self/task/" + task + "/comm").trimmed() == "sorvel.watcher")
            ++count;
    return count;
}

// Returns the kind of error that start() threw. If it did not throw, the test is marked failed,
// and the kind returned then only satisfies the return type.
VaultWatcherError::Kind startFailure(VaultDirectoryWatcher& watcher, const QString& root) {
    try {
        watcher.start(root, [] {});
    } catch (const VaultWatcherError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "started on " << root.toStdString();
    return VaultWatcherError::Kind::busy;
}

class VaultWatcherTest : public sorvel::test::HomeTest {
protected:
    void SetUp() override {
        root = home.path() + "/SORVEL";
        QDir().mkpath(root);
    }

    // Waits for the count, then a while longer to see that no further call comes.
    bool settlesAt(const std::atomic<int>& calls, int expected) {
        // A timeout is not checked here, because the comparison at the end decides. With 0
        // expected this returns at once and the wait below is the whole check.
        waitUntil([&] { return calls.load() >= expected; }, 5s);
        // 0.4 * 2500 gives 1000 ms, two and a half latencies, so a further call already pending
        // has time to arrive.
        spin(std::chrono::milliseconds(int(kLatency * 2500)));
        return calls.load() == expected;
    }

    // Quotes a path for the shell, so spaces are kept. The path must not contain a single quote
    // itself.
    QString q(const QString& path) const { return "'" + path + "'"; }

    QString root;
    std::atomic<int> calls{0};
    // Refers to the fixture, which outlives the watchers because they are locals of the test
    // bodies.
    std::function<void()> count = [this] { ++calls; };
};

TEST_F(VaultWatcherTest, RootMustBeAnExistingFolder) {
    writeFile(root + "/note.md", "x");
    VaultDirectoryWatcher watcher(kLatency);
    // A file, a missing folder, a relative path and an empty one are all refused with the same
    // kind.
    for (const QString& bad : {root + "/note.md", root + "/нет", QString("SORVEL"), QString()})
        EXPECT_EQ(startFailure(watcher, bad), VaultWatcherError::Kind::invalidRoot) << bad.toStdString();
    // Stopping a watcher that never started, even twice, must do nothing.
    watcher.stop();
    watcher.stop();
    EXPECT_EQ(VaultWatcherError(VaultWatcherError::Kind::invalidRoot).userText(),
              "Папка для слежения не найдена. Выберите существующую папку.");
}

TEST_F(VaultWatcherTest, InjectedFaults) {
    VaultDirectoryWatcher watcher(kLatency);
    std::vector<Operation> operations;
    int released = 0;
    watcher.setOnStreamOperation([&](Operation operation) { operations.push_back(operation); });
    watcher.setOnContextDeinit([&] { ++released; });

    // This fault strikes before there is a stream, so no operation is logged, yet the context must
    // still be released exactly once.
    watcher.setTestFault(VaultDirectoryWatcher::TestFault::create);
    EXPECT_EQ(startFailure(watcher, root), VaultWatcherError::Kind::createFailed);
    EXPECT_TRUE(operations.empty());
    EXPECT_EQ(released, 1);

    watcher.setTestFault(VaultDirectoryWatcher::TestFault::start);
    EXPECT_EQ(startFailure(watcher, root), VaultWatcherError::Kind::startFailed);
    // Never started, so there is nothing to stop: only invalidate and release.
    EXPECT_EQ(operations, (std::vector<Operation>{Operation::invalidate, Operation::release}));
    // The count runs on from the first fault, so each failed start released its context once.
    EXPECT_EQ(released, 2);
}

TEST_F(VaultWatcherTest, BurstGivesOneCallAndEarlierChangesNone) {
    writeFile(root + "/before.md", "до старта");
    VaultDirectoryWatcher watcher(kLatency);
    watcher.start(root, count);
    // The note written before the start must not be reported.
    EXPECT_TRUE(settlesAt(calls, 0));

    // Ten files written well within one latency must be gathered into a single call.
    shell("cd " + q(root) + " && for i in 1 2 3 4 5 6 7 8 9 10; do printf 'строка %s\\n' $i > n$i.md; done");
    EXPECT_TRUE(settlesAt(calls, 1)) << calls.load();
}

TEST_F(VaultWatcherTest, FoldersMadeOrMovedInLaterAreWatched) {
    VaultDirectoryWatcher watcher(kLatency);
    watcher.start(root, count);

    // The inner folder and its note may exist before the watcher has reacted to the outer one, and
    // this must still settle at one call.
    shell("mkdir -p " + q(root + "/Проект/Черновики") + " && printf 'a' > " +
          q(root + "/Проект/Черновики/n.md"));
    ASSERT_TRUE(settlesAt(calls, 1)) << calls.load();
    // An append in place, in a folder made after the start.
    shell("printf 'b' >> " + q(root + "/Проект/Черновики/n.md"));
    ASSERT_TRUE(settlesAt(calls, 2)) << calls.load();

    // The tree is built outside the root and then moved in whole. The move is an event for X
    // alone, so Y has to be found by walking the arrived folder.
    writeFile(home.path() + "/outside/X/Y/z.md", "z");
    shell("mv " + q(home.path() + "/outside/X") + " " + q(root + "/X"));
    ASSERT_TRUE(settlesAt(calls, 3)) << calls.load();
    // inotify does not watch recursively, so this append is seen only if Y got a watch of its own.
    shell("printf 'more' >> " + q(root + "/X/Y/z.md"));
    ASSERT_TRUE(settlesAt(calls, 4)) << calls.load();

    // Hidden folders are not watched.
    shell("mkdir " + q(root + "/.cache"));
    // Making the hidden folder is still a change in the watched root and counts; what happens
    // inside it does not.
    ASSERT_TRUE(settlesAt(calls, 5)) << calls.load();
    shell("printf 'x' > " + q(root + "/.cache/x"));
    EXPECT_TRUE(settlesAt(calls, 5)) << calls.load();
}

TEST_F(VaultWatcherTest, StopInsideTheHandlerTearsDownAfterIt) {
    VaultDirectoryWatcher watcher(kLatency);
    std::mutex mutex;
    std::vector<Operation> operations;
    std::vector<Operation> seenInside;
    std::atomic<int> released{0};
    // The lock is needed because the teardown may report from the watcher's side while the test
    // reads the list.
    watcher.setOnStreamOperation([&](Operation operation) {
        std::lock_guard guard(mutex);
        operations.push_back(operation);
    });
    watcher.setOnContextDeinit([&] { ++released; });
    watcher.start(root, [&] {
        ++calls;
        // Called before the mutex is taken: if stop() ran the hook above at once while the lock
        // was held, the handler would wait for itself.
        watcher.stop();
        std::lock_guard guard(mutex);
        seenInside = operations;
    });

    writeFile(root + "/a.md", "a");
    // The release of the context marks the end of the teardown, so the list of operations is
    // complete from here on.
    ASSERT_TRUE(waitUntil([&] { return released.load() == 1; }, 5s));
    {
        std::lock_guard guard(mutex);
        EXPECT_TRUE(seenInside.empty()) << "torn down under its own handler";
        EXPECT_EQ(operations,
                  (std::vector<Operation>{Operation::stop, Operation::invalidate, Operation::release}));
    }
    // Once stopped, the watcher must stay silent: the count remains at the one call made before.
    writeFile(root + "/b.md", "b");
    EXPECT_TRUE(settlesAt(calls, 1));
}

TEST_F(VaultWatcherTest, StartInsideTheHandlerIsBusyAndTheWatchGoesOn) {
    VaultDirectoryWatcher watcher(kLatency);
    std::atomic<int> busy{0};
    watcher.start(root, [&] {
        ++calls;
        // The error is caught inside the handler, so it does not escape into the watcher's thread.
        try {
            watcher.start(root, [] {});
        } catch (const VaultWatcherError& error) {
            if (error.kind() == VaultWatcherError::Kind::busy) ++busy;
        }
    });
    writeFile(root + "/a.md", "a");
    ASSERT_TRUE(settlesAt(calls, 1));
    writeFile(root + "/b.md", "b");
    EXPECT_TRUE(settlesAt(calls, 2));
    // Both calls met the refusal, and the second shows that the failed start left the running
    // watch and its handler in place.
    EXPECT_EQ(busy.load(), 2);
    EXPECT_EQ(VaultWatcherError(VaultWatcherError::Kind::busy).userText(),
              "Слежение за папкой ещё останавливается. Попробуйте ещё раз.");
}

TEST_F(VaultWatcherTest, RestartOnAnotherRootLeavesTheFirstSilent) {
    const QString other = home.path() + "/Другая";
    QDir().mkpath(other);
    std::atomic<int> second{0};
    VaultDirectoryWatcher watcher(kLatency);
    watcher.start(root, count);
    // Starting again without stop() replaces the first watch and its handler.
    watcher.start(other, [&] { ++second; });

    writeFile(root + "/a.md", "a");
    EXPECT_TRUE(settlesAt(calls, 0));
    writeFile(other + "/b.md", "b");
    EXPECT_TRUE(settlesAt(second, 1));
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(VaultWatcherTest, ReleasingTheWatcherEndsItsThread) {
    // A joined thread stays listed in /proc until the kernel has reaped it, a moment after the join
    // returns: seen on two loaded cores.
    const auto noneListed = [] { return waitUntil([] { return watcherThreads() == 0; }, 5s); };
    // A thread left by an earlier test would spoil the exact count below, so the list must be
    // empty first.
    EXPECT_TRUE(noneListed());
    {
        VaultDirectoryWatcher watcher(kLatency);
        watcher.start(root, count);
        EXPECT_EQ(watcherThreads(), 1);
    }
    EXPECT_TRUE(noneListed());

    // Released by its owner from inside its own handler: the thread ends once the handler returns.
    auto owned = std::make_unique<VaultDirectoryWatcher>(kLatency);
    std::atomic<bool> released{false};
    owned->setOnContextDeinit([&] { released = true; });
    // The reset destroys the watcher while its handler is running, so the thread cannot be joined
    // from here. It is the last statement, since the handler object may be gone after it.
    owned->start(root, [&] {
        ++calls;
        owned.reset();
    });
    writeFile(root + "/a.md", "a");
    EXPECT_TRUE(waitUntil([&] { return released.load() && watcherThreads() == 0; }, 5s));
    EXPECT_EQ(calls.load(), 1);
}

// Run by the next test inside a user namespace whose inotify watch limit is 6.
TEST_F(VaultWatcherTest, DISABLED_AtTheWatchLimit) {
    // Ten subfolders and the root need eleven watches, more than the limit of six.
    for (int i = 1; i <= 10; ++i)
        QDir().mkpath(root + QString("/Папка %1").arg(i));

    std::optional<QString> unwatched;
    {
        // open() returns the first folder left without a watch. The block ends the tree's life, so
        // its watches are free again for the watcher below.
        sorvel::platform::InotifyTree tree;
        unwatched = tree.open(root);
        EXPECT_TRUE(unwatched.has_value());
        EXPECT_GE(tree.watchCount(), 1);
        EXPECT_LE(tree.watchCount(), 6);
    }

    // Below the root the watcher keeps what it could watch and says where it stopped.
    std::mutex mutex;
    QString told;
    VaultDirectoryWatcher watcher(kLatency);
    watcher.setOnWatchLimit([&](const QString& folder) {
        std::lock_guard guard(mutex);
        told = folder;
    });
    // Running out below the root is no error: start() returns normally and the folder is named
    // through the notice.
    watcher.start(root, count);
    EXPECT_TRUE(waitUntil(
        [&] {
            std::lock_guard guard(mutex);
            return told.startsWith(root + "/Папка ");
        },
        5s));
    // The root has its own watch, so a change directly in it is still reported.
    writeFile(root + "/в корне.md", "x");
    EXPECT_TRUE(settlesAt(calls, 1));
    // Gives the watches back, so that the holder below can take them all.
    watcher.stop();

    // At the root itself it cannot start.
    {
        // The holder uses up the limit and stays alive during the call, leaving no watch even for
        // the root.
        sorvel::platform::InotifyTree holder;
        holder.open(root);
        EXPECT_EQ(startFailure(watcher, root), VaultWatcherError::Kind::createFailed);
    }

    // Folders made later run into the limit while the events are read; the owner may stop the
    // watcher right from that notice.
    const QString later = home.path() + "/Позже";
    QDir().mkpath(later);
    // Declared before the watcher whose hook refers to it, so it is destroyed after it.
    std::atomic<bool> released{false};
    VaultDirectoryWatcher stopping(kLatency);
    stopping.setOnContextDeinit([&] { released = true; });
    stopping.setOnWatchLimit([&](const QString&) { stopping.stop(); });
    stopping.start(later, count);
    // The folder itself takes one watch, so at most five of these ten can get theirs and the
    // notice must come.
    for (int i = 1; i <= 10; ++i)
        QDir().mkpath(later + QString("/Новая %1").arg(i));
    EXPECT_TRUE(waitUntil([&] { return released.load(); }, 5s));
}

TEST_F(VaultWatcherTest, AtTheWatchLimit) {
    try {
        // A trial run: where user namespaces are not allowed it throws, and the test is skipped
        // instead of failing.
        ChildProcess::run("unshare", {"-U", "-r", "true"});
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no user namespace to lower the watch limit in: " << error.what();
    }
    // Mapped to root in its own namespace, the shell may lower the limit there without touching
    // the rest of the system. It then replaces itself with this test program: the path becomes $0
    // and the flags become $@.
    const QByteArray output = ChildProcess::run(
        "unshare",
        {"-U", "-r", "sh", "-c", "echo 6 > /proc/sys/user/max_inotify_watches && exec \"$0\" \"$@\"",
         QCoreApplication::applicationFilePath(), "--gtest_also_run_disabled_tests",
         "--gtest_filter=VaultWatcherTest.DISABLED_AtTheWatchLimit"},
        60s);
    // The summary line is checked because a filter that matches no test can also end without an
    // error.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace
