// What /proc says of real processes.

#include "Platform/Process/ProcessInfo.h"
#include "Platform/Process/ProcessSignal.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace sorvel::test {
namespace {

using namespace platform;

// Each answer about this process is checked against a second source, such as getppid or Qt's
// canonical path, so the /proc reading is not compared with itself.
TEST(ProcessInfoTest, ReadsThisProcessAndAChildOfIt) {
    EXPECT_EQ(ProcessInfo::executablePath(::getpid()),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_EQ(ProcessInfo::parentProcessID(::getpid()), ::getppid());
    EXPECT_EQ(ProcessInfo::owner(::getpid()), ::getuid());
    const auto started = ProcessInfo::startTime(::getpid());
    ASSERT_TRUE(started);
    EXPECT_EQ(ProcessInfo::startTime(::getpid()), started);

    ChildProcess child(QStringLiteral("sleep"), {QStringLiteral("30")});
    child.start();
    const pid_t pid = pid_t(child.pid());
    EXPECT_EQ(ProcessInfo::parentProcessID(pid), ::getpid());
    // Equality is allowed because a child started within the same clock tick can share its
    // parent's start time.
    EXPECT_GE(*ProcessInfo::startTime(pid), *started);
    // The pid was copied earlier, so it can still be asked about once the child is gone; the
    // answers must then be empty.
    child.stop();
    EXPECT_FALSE(ProcessInfo::executablePath(pid));
    EXPECT_FALSE(ProcessInfo::startTime(pid));
    EXPECT_FALSE(ProcessInfo::executablePath(0));
}

TEST(ProcessInfoTest, AReplacedExecutableKeepsItsPath) {
    // The kernel marks a running program whose file went away " (deleted)".
    QTemporaryDir folder;
    const QString copy = folder.path() + QStringLiteral("/sleeper");
    ASSERT_TRUE(QFile::copy(ChildProcess::locate(QStringLiteral("sleep")), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
    ChildProcess child(copy, {QStringLiteral("30")});
    child.start();
    // Between fork and exec, /proc still names the parent's program. Waiting for the copy's path
    // also keeps the file in place until exec has opened it.
    ASSERT_TRUE(waitUntil([&] { return ProcessInfo::executablePath(pid_t(child.pid())) == copy; }));
    ASSERT_TRUE(QFile::remove(copy));
    EXPECT_EQ(ProcessInfo::executablePath(pid_t(child.pid())), copy);
}

TEST(ProcessInfoTest, ASignalGoesOnlyWhereItIsConfirmed) {
    ChildProcess child(QStringLiteral("sleep"), {QStringLiteral("30")});
    child.start();
    const pid_t pid = pid_t(child.pid());
    // SIGKILL cannot be caught or ignored, so a child that still runs afterwards never got the
    // signal.
    EXPECT_FALSE(ProcessSignal::send(pid, SIGKILL, [] { return false; }));
    EXPECT_TRUE(child.isRunning());
    EXPECT_TRUE(ProcessSignal::send(pid, SIGKILL, [] { return true; }));
    EXPECT_TRUE(waitUntil([&] { return !child.isRunning(); }));
    // For kill(), pid 0 means the caller's whole process group, which includes this test, so even
    // a confirmed send must refuse it.
    EXPECT_FALSE(ProcessSignal::send(0, SIGKILL, [] { return true; }));
}

} // namespace
} // namespace sorvel::test
