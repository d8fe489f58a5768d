// Placement, staging, the exchange and the relaunch script, on real folders and real processes.

#include "UpdateFixtures.h"
#include "Updates/UpdateInstall.h"
#include "support/EventLoop.h"
#include "support/BuildTree.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorvel;
using namespace sorvel::proto;
using namespace sorvel::test;

namespace {

// Drives the installer against folders under a test home and against real child processes. The
// path under test runs from choosing a target, through staging a signed package beside it and
// checking the copied tree, to exchanging two folders, placing desktop files and starting a script
// that reopens the app. The tests share a key pair made for each test and the opt folder, where
// SetUp leaves an install folder that holds no Info.json. Tests that need the user install to be
// absent therefore remove that folder first. Process tests poll with a deadline, because the
// script runs outside the test's control.
class UpdateInstallTest : public HomeTest {
protected:
    // googletest builds a new fixture for each test, so no two tests sign with the same key pair.
    ThrowawayKey key = ThrowawayKey::make();
    // The initializer reads home, which the base class has already built by the time this member
    // is set.
    QString opt = home.path() + QStringLiteral("/.local/opt");

    void SetUp() override { QDir().mkpath(opt + QStringLiteral("/sorvel/share/sorvel")); }

    // Creates the parent folders and replaces earlier content, since WriteOnly truncates an
    // existing file. ASSERT_TRUE needs a void function and leaves only this helper, so after a
    // failed open the calling test still goes on.
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QStringList stageFolders() const {
        // The names begin with a dot, so without QDir::Hidden the list would be empty even when a
        // stage folder was left behind.
        return QDir(opt).entryList({QStringLiteral(".sorvel-stage-*")}, QDir::Dirs | QDir::Hidden);
    }

    // A process that has ended, for a relaunch that need not wait.
    static int endedProcess() {
        QProcess process;
        process.start(QStringLiteral("/bin/true"), {});
        process.waitForFinished();
        return int(process.processId() > 0 ? process.processId() : 999999);
    }
};

} // namespace

TEST_F(UpdateInstallTest, AWritableInstallIsReplacedInPlaceAndItsInfoIsRead) {
    const QString root = opt + QStringLiteral("/sorvel");
    write(root + QStringLiteral("/share/sorvel/Info.json"),
          R"({"CFBundleIdentifier":"company.dumo.sorvel","CFBundleVersion":"+100"})");
    // The install holds build 100 and the offer is 101, so the folder is writable, older and of
    // the same identifier: it is its own target.
    EXPECT_EQ(UpdateInstall::placement(root, 101), (UpdatePlacement{UpdatePlacement::Case::replaceable, root}));
    // The version text "+100" is read as the number 100, so a leading plus sign is accepted.
    EXPECT_EQ(UpdateInstall::installedInfo(root), (std::pair{QStringLiteral("company.dumo.sorvel"), qint64(100)}));
    // "1.2" is not a whole number. The result is then no info at all, rather than an identifier
    // without a build or a build cut down to 1.
    write(root + QStringLiteral("/share/sorvel/Info.json"), R"({"CFBundleIdentifier":"company.dumo.sorvel","CFBundleVersion":"1.2"})");
    EXPECT_EQ(UpdateInstall::installedInfo(root), std::nullopt);
}

TEST_F(UpdateInstallTest, AStagedCopyLiesBesideTheTargetVerified) {
    const QString image = writeSamplePackage(home.path(), key, 101);
    const UpdateStaged staged = UpdateInstall::stageNow(image, opt + QStringLiteral("/sorvel"), key.publicRaw);
    EXPECT_EQ(staged.inspected.build, 101);
    EXPECT_EQ(QFileInfo(staged.app).fileName(), QStringLiteral("SORVEL"));
    // Two steps up from the app lead to opt: the app lies in opt/<stage folder>/SORVEL. Being next
    // to the target keeps both on one file system, which the later exchange depends on.
    EXPECT_EQ(QFileInfo(QFileInfo(staged.app).absolutePath()).absolutePath(), opt);
    // The staged tree can be checked on its own with the public key alone; the package file is not
    // passed in.
    EXPECT_EQ(UpdateImage::checkTree(staged.app, key.publicRaw).build, 101);

    // Changed between staging and the exchange: refused.
    write(staged.app + QStringLiteral("/bin/SorvelProto"), "#!/bin/sh\necho owned\n");
    // The signature was good a moment ago, so this shows that checkTree reads the files again and
    // does not rely on the result of staging.
    EXPECT_THROW(UpdateImage::checkTree(staged.app, key.publicRaw), UpdateFailure);

    // The argument is the app inside the stage folder, yet the enclosing stage folder has to go
    // too. That is why the next line looks for stage folders and not for the app.
    UpdateInstall::discard(staged.app);
    EXPECT_EQ(stageFolders(), QStringList());
}

TEST_F(UpdateInstallTest, AStagingPastItsLimitTimesOutAndLeavesNoFolder) {
    QList<package::PayloadEntry> entries = sampleTree(101);
    // Adds 400 files of 20,000 bytes, 8,000,000 bytes in all, so that unpacking is real work and
    // cannot be over before a limit of zero is noticed.
    for (int index = 0; index < 400; ++index)
        entries.append({QStringLiteral("SORVEL/share/sorvel/part%1").arg(index), package::PayloadEntry::Kind::file,
                        QByteArray(20000, char('a' + index % 26)), 0644});
    const QString image = home.path() + QStringLiteral("/SORVEL-101.sorvelpkg");
    package::packEntries(entries, key.privatePem, image, 0);
    // With a limit of 0.0 the caller gets StageTimeout, a type of its own, so running late can be
    // told apart from a package that fails its checks.
    EXPECT_THROW(UpdateInstall::stageWithin(image, opt + QStringLiteral("/sorvel"), key.publicRaw, 0.0), UpdateInstall::StageTimeout);
    // The exception may arrive before the stage folder is gone, so the test waits for the cleanup
    // instead of looking once. On failure the names left over are printed.
    EXPECT_TRUE(waitUntil([&] { return stageFolders().isEmpty(); }, std::chrono::seconds(20))) << stageFolders().join(' ').toStdString();
    // The same package stages under a generous limit, which proves that the timeout above came
    // from the limit and not from the package.
    const UpdateStaged staged = UpdateInstall::stageWithin(image, opt + QStringLiteral("/sorvel"), key.publicRaw, 60);
    EXPECT_EQ(staged.inspected.build, 101);
}

TEST_F(UpdateInstallTest, AnExchangeSwapsBothOrNeither) {
    const QString a = opt + QStringLiteral("/a");
    const QString b = opt + QStringLiteral("/b");
    write(a + QStringLiteral("/which"), "a");
    write(b + QStringLiteral("/which"), "b");
    // Both folders exist, so after the call the path a must lead to what was b; reading the marker
    // file through a shows it.
    UpdateInstall::exchange(a, b);
    QFile which(a + QStringLiteral("/which"));
    ASSERT_TRUE(which.open(QIODevice::ReadOnly));
    EXPECT_EQ(which.readAll(), QByteArray("b"));

    try {
        // One side does not exist. The call must fail with the system's own error code, and the
        // folder that does exist must stay where it was, as the check after the catch confirms.
        UpdateInstall::exchange(a, opt + QStringLiteral("/missing"));
        // Reached only when exchange returns normally. Without it a call that wrongly succeeded
        // would pass unnoticed, because the expectations stand in the catch block.
        ADD_FAILURE() << "no failure";
    } catch (const UpdateInstall::SwapError& error) {
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_EQ(UpdateInstall::kind(error), QStringLiteral("swap"));
    }
    EXPECT_TRUE(QFileInfo::exists(a + QStringLiteral("/which")));

    // The word struct is needed because a function named stat hides the type of the same name.
    struct stat shm {}, here {};
    // Two paths are on different file systems exactly when their st_dev values differ. If either
    // cannot be read or they match, the rest is skipped, after the checks above have already run.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(opt).constData(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm and the test's folder share a file system: no cross-volume exchange to try";
    // The trailing X's are replaced to make a unique name, and the folder is removed when this
    // object goes out of scope.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/sorvel-swap-XXXXXX"));
    try {
        UpdateInstall::exchange(a, elsewhere.path());
        ADD_FAILURE() << "no failure";
    } catch (const UpdateInstall::SwapError& error) {
        // A rename cannot cross file systems. The kind differs from the plain "swap" above, so
        // callers can tell this case from a missing folder.
        EXPECT_EQ(UpdateInstall::kind(error), QStringLiteral("swap_cross_volume"));
    }
}

TEST_F(UpdateInstallTest, TheRelaunchScriptWaitsRunsAndRetries) {
    const QString marker = home.path() + QStringLiteral("/opened");
    // An ended process: the command runs at once, in a session of its own.
    auto opened = UpdateInstall::relaunch(endedProcess(), 600, {QStringLiteral("/usr/bin/touch"), marker});
    ASSERT_TRUE(opened);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }, std::chrono::seconds(10)));
    // The script has to end by itself once the command has succeeded; nothing here stops it.
    EXPECT_TRUE(waitUntil([&] { return !(*opened)->running(); }, std::chrono::seconds(10)));

    // A process that outlives the limit: the script gives up and opens nothing.
    const QString never = home.path() + QStringLiteral("/never");
    // The test's own process id is the one process sure to be alive for the whole wait, so only
    // the limit of 5 can end the script.
    auto waiting = UpdateInstall::relaunch(int(::getpid()), 5, {QStringLiteral("/usr/bin/touch"), never});
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waitUntil([&] { return !(*waiting)->running(); }, std::chrono::seconds(10)));
    // Checked only after the script has ended. Any earlier, a missing file could merely mean that
    // the command had not run yet.
    EXPECT_FALSE(QFile::exists(never));

    // A command that fails once is run again after a second; values stay arguments, never script.
    const QString first = home.path() + QStringLiteral("/first");
    const QString second = home.path() + QStringLiteral("/second");
    // With sh -c, "step" becomes $0, first is $1 and second is $2. Run one finds no first file,
    // creates it and exits with 1; run two finds it and creates second. So second can exist only
    // if the same command ran twice with its arguments intact.
    auto retried = UpdateInstall::relaunch(endedProcess(), 600,
                                           {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                            QStringLiteral("if [ -e \"$1\" ]; then touch \"$2\"; else touch \"$1\"; exit 1; fi"),
                                            QStringLiteral("step"), first, second});
    ASSERT_TRUE(retried);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(second); }, std::chrono::seconds(10)));
}

TEST_F(UpdateInstallTest, TheRelaunchScriptHasASessionOfItsOwn) {
    // Waiting on the test itself keeps the script alive while /proc is searched. The command is
    // harmless should it ever run.
    auto waiting = UpdateInstall::relaunch(int(::getpid()), 50, {QStringLiteral("/bin/true")});
    ASSERT_TRUE(waiting);
    // Our process group can end without it: its session (and group) is not ours.
    bool separate = false;
    // Up to 50 scans with 20 ms between them, about a second of sleep in all, since the script may
    // not yet show its name in /proc right after the call.
    for (int attempt = 0; attempt < 50 && !separate; ++attempt) {
        QDir proc(QStringLiteral("/proc"));
        // Process folders in /proc are named by their number, so the pattern leaves out entries
        // such as /proc/sys.
        for (const QString& entry : proc.entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
            // A process can end between the listing and the open, so a failed open just moves on.
            // Arguments in cmdline are separated by zero bytes, which contains() searches across.
            if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("sorvel-relaunch")) continue;
            const pid_t pid = pid_t(entry.toInt());
            // A session leader has a session id equal to its own process id. The group is compared
            // with the test's own, because a signal sent to that group must not reach the script.
            separate = ::getsid(pid) == pid && ::getpgid(pid) != ::getpgrp();
        }
        if (!separate) ::usleep(20000);
    }
    EXPECT_TRUE(separate);
    (*waiting)->stop();
    // The watched process is still this one, so an end here comes from stop() and not from the
    // script finishing its wait.
    EXPECT_TRUE(waitUntil([&] { return !(*waiting)->running(); }, std::chrono::seconds(10)));
}

TEST_F(UpdateInstallTest, TrashingTheLastItemOfAStagingFolderRemovesTheFolder) {
    const QString folder = opt + QStringLiteral("/.sorvel-stage-x");
    write(folder + QStringLiteral("/SORVEL/bin/SorvelProto"), "old");
    // SORVEL is the only item in the folder, so moving it away leaves the stage folder empty, and
    // that empty folder must vanish as well.
    EXPECT_TRUE(UpdateInstall::trash(folder + QStringLiteral("/SORVEL")));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The old copy is moved, not deleted: it is found whole under files in the home trash.
    EXPECT_TRUE(QFileInfo::exists(home.dataHome() + QStringLiteral("/Trash/files/SORVEL/bin/SorvelProto")));
}

TEST_F(UpdateInstallTest, ABuildTreeIsNeverReplacedAndTheUpdateGoesToTheUserInstall) {
    const QString build = home.path() + QStringLiteral("/src/build");
    // CMakeCache.txt is what marks the folder as a build tree.
    write(build + QStringLiteral("/CMakeCache.txt"), "# CMake\n");
    QDir(opt + QStringLiteral("/sorvel")).removeRecursively();
    // No user install exists now, so the answer is fresh, and the folder it names is the user
    // install rather than the running build.
    EXPECT_EQ(UpdateInstall::placement(build, 2), (UpdatePlacement{UpdatePlacement::Case::fresh, opt + QStringLiteral("/sorvel")}));
    // The user install now holds build 3 while build 2 is offered, so there is nothing to put in
    // place.
    write(opt + QStringLiteral("/sorvel/share/sorvel/Info.json"), R"({"CFBundleIdentifier":"company.dumo.sorvel","CFBundleVersion":"3"})");
    EXPECT_EQ(UpdateInstall::placement(build, 2).which, UpdatePlacement::Case::alreadyInstalled);
    // Build 1 is older than 2, but the identifier belongs to another app. Identity outranks age,
    // so the folder is left alone.
    write(opt + QStringLiteral("/sorvel/share/sorvel/Info.json"), R"({"CFBundleIdentifier":"other","CFBundleVersion":"1"})");
    EXPECT_EQ(UpdateInstall::placement(build, 2).which, UpdatePlacement::Case::readOnly);
}

// The test build's own tree is a build tree, so the live placement looks at the user install.
TEST_F(UpdateInstallTest, ACopyAlreadyInPlaceCountsOnlyWhenItPassesTheChecks) {
    const QString user = opt + QStringLiteral("/sorvel");
    QDir(user).removeRecursively();
    write(user + QStringLiteral("/share/sorvel/Info.json"), R"({"CFBundleIdentifier":"company.dumo.sorvel","CFBundleVersion":"9"})");
    // Build 9 is above 2 and the identifier matches, so Info.json alone would give
    // alreadyInstalled. The live version also checks the tree, and this one carries no signature.
    EXPECT_EQ(UpdateInstaller::live().placement(2).which, UpdatePlacement::Case::readOnly) << "unsigned: handed over";

    QDir(user).removeRecursively();
    // Staging below checks against the built-in key, so the package must be signed with the
    // private half that belongs to it; the fixture's own key would be refused.
    QFile devKey(sourceDirectory() + QStringLiteral("/tools/SorvelPackage/dev-key/update-dev.pem"));
    ASSERT_TRUE(devKey.open(QIODevice::ReadOnly));
    const QString image = home.path() + QStringLiteral("/SORVEL-9.sorvelpkg");
    package::packEntries(sampleTree(9), devKey.readAll(), image, 0);
    const UpdateStaged staged = UpdateInstall::stageNow(image, user, UpdateImage::builtInKey());
    // The target was removed above, so the staged tree is placed at a free path instead of being
    // exchanged with an old one.
    UpdateInstall::place(staged.app, user);
    EXPECT_EQ(UpdateInstaller::live().placement(2), (UpdatePlacement{UpdatePlacement::Case::alreadyInstalled, user}));
}

TEST_F(UpdateInstallTest, TheDesktopFilesOfTheNewTreeReplaceTheOldOnesAndNameTheTree) {
    const QString root = opt + QStringLiteral("/sorvel");
    const QString desktop = root + QStringLiteral("/share/sorvel/desktop");
    const QString data = home.path() + QStringLiteral("/.local/share");
    // The placeholder stands inside quotes, so a prefix containing spaces remains one argument of
    // the Exec line.
    write(desktop + QStringLiteral("/company.dumo.sorvel.desktop"),
          "[Desktop Entry]\nExec=\"@SORVEL_PREFIX@/bin/SorvelProto\" %F\nIcon=company.dumo.sorvel\n");
    write(desktop + QStringLiteral("/company.dumo.sorvel.metainfo.xml"), "<release version=\"2.0\"/>");
    write(desktop + QStringLiteral("/icons/48x48/apps/company.dumo.sorvel.png"), "new icon");
    write(desktop + QStringLiteral("/notes.txt"), "not a desktop file");
    write(data + QStringLiteral("/metainfo/company.dumo.sorvel.metainfo.xml"), "<release version=\"1.0\"/>");
    write(data + QStringLiteral("/applications/other.desktop"), "someone else's");

    ASSERT_TRUE(UpdateInstall::placeDesktopFiles(root, data));
    // Returns a marker text for a file that cannot be opened, so a missing file is not mistaken
    // for an empty one.
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    // The placeholder has become the root of the installed tree; every other byte is unchanged.
    EXPECT_EQ(read(data + QStringLiteral("/applications/company.dumo.sorvel.desktop")),
              "[Desktop Entry]\nExec=\"" + QFile::encodeName(root) + "/bin/SorvelProto\" %F\nIcon=company.dumo.sorvel\n");
    EXPECT_EQ(read(data + QStringLiteral("/metainfo/company.dumo.sorvel.metainfo.xml")), "<release version=\"2.0\"/>");
    // The source has icons/48x48, the target icons/hicolor/48x48: the theme folder is added on the
    // way.
    EXPECT_EQ(read(data + QStringLiteral("/icons/hicolor/48x48/apps/company.dumo.sorvel.png")), "new icon");
    // Files in the shared applications folder that the tree does not bring must survive.
    EXPECT_EQ(read(data + QStringLiteral("/applications/other.desktop")), "someone else's");
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/applications/notes.txt")));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/metainfo/notes.txt")));

    // A tree without desktop files (an older build) changes nothing and says so.
    QDir(desktop).removeRecursively();
    EXPECT_FALSE(UpdateInstall::placeDesktopFiles(root, data));
    // The metainfo placed by the first call is still there, so a false result does not undo
    // earlier work.
    EXPECT_EQ(read(data + QStringLiteral("/metainfo/company.dumo.sorvel.metainfo.xml")), "<release version=\"2.0\"/>");
}
