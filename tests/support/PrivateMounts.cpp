#include "PrivateMounts.h"

#include "ChildProcess.h"
#include "OwnProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace sorvel::test {

std::optional<QString> privateMountsRefused() {
    if (::geteuid() != 0) return QStringLiteral("only root may mount a file system of its own here");
    try {
        ChildProcess::run(QStringLiteral("unshare"), {"-m", "--propagation", "private", "true"});
    } catch (const std::exception& error) {
        return QStringLiteral("no private mount namespace can be made here: ") +
               QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

void runInPrivateMounts() {
    if (const std::optional<QString> refused = privateMountsRefused()) GTEST_SKIP() << refused->toStdString();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString twin = QString::fromUtf8(info->test_suite_name()) + QStringLiteral(".DISABLED_Mounted_") +
                         QString::fromUtf8(info->name());
    ChildProcess inside(QStringLiteral("unshare"),
                        {"-m", "--propagation", "private", QCoreApplication::applicationFilePath(),
                         "--gtest_also_run_disabled_tests", "--gtest_filter=" + twin},
                        oneCaseEnvironment());
    inside.process().setProcessChannelMode(QProcess::MergedChannels);
    inside.start();
    ASSERT_TRUE(
        inside.process().waitForFinished(int(std::chrono::milliseconds(std::chrono::minutes(20)).count())))
        << twin.toStdString() << " did not end";
    const QByteArray output = inside.process().readAll();
    if (output.contains("[  SKIPPED ] 1 test")) GTEST_SKIP() << output.constData();
    const bool passed = inside.process().exitStatus() == QProcess::NormalExit &&
                        inside.process().exitCode() == 0 && output.contains("[  PASSED  ] 1 test");
    EXPECT_TRUE(passed) << twin.toStdString() << " in a mount namespace of its own:\n" << output.constData();
}

TmpfsMount::TmpfsMount(const QString& folder, int64_t bytes)
    : m_folder(QFileInfo(folder).absoluteFilePath()) {
    if (!QDir().mkpath(m_folder)) throw std::runtime_error("cannot make " + m_folder.toStdString());
    const QByteArray options = "size=" + QByteArray::number(qint64(bytes)) + ",mode=0700";
    if (::mount("sorvel-test", QFile::encodeName(m_folder).constData(), "tmpfs", 0, options.constData()) != 0)
        throw std::runtime_error("cannot mount a tmpfs on " + m_folder.toStdString() + ": " +
                                 std::strerror(errno));
}

TmpfsMount::~TmpfsMount() {
    ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

int64_t freeBytes(const QString& folder) {
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(folder).constData(), &volume) != 0)
        throw std::runtime_error("cannot look at " + folder.toStdString() + ": " + std::strerror(errno));
    return int64_t(volume.f_bavail) * int64_t(volume.f_frsize);
}

int64_t fillUntilFree(const QString& file, int64_t leaving) {
    const QString folder = QFileInfo(file).absolutePath();
    const int fd =
        ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open " + file.toStdString() + ": " + std::strerror(errno));
    const std::vector<char> block(1 << 20, '\x5a');
    int64_t written = 0;
    while (true) {
        const int64_t room = freeBytes(folder) - leaving;
        if (room <= 0) break;
        const ssize_t wrote =
            ::write(fd, block.data(), size_t(std::min<int64_t>(room, int64_t(block.size()))));
        if (wrote <= 0) break;
        written += wrote;
    }
    ::close(fd);
    return written;
}

} // namespace sorvel::test
