/*
 * Moves files, folders and links to the trash and back on real file systems, checking the entry
 * returned by Trash::trash against what lies on disk. That entry carries the original path, the
 * trashed path, the info path and the date, and Trash::restore works from it. Most cases stay in
 * the home trash under the fixture's data folder. Others need a second file system: one uses
 * /dev/shm, and one starts this executable again inside a private mount namespace to run the
 * disabled case. Both are skipped where the system does not allow them.
 */
#include "Platform/Files/FileError.h"
#include "Platform/Files/Trash.h"
#include "support/ChildProcess.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using sorvel::platform::FileError;
using sorvel::platform::TrashEntry;
namespace Trash = sorvel::platform::Trash;
using sorvel::test::readFile;
using sorvel::test::writeFile;

struct TrashInfo {
    QString path;
    QDateTime deletionDate;
};

// Reads a ".trashinfo" back the way a file manager does.
TrashInfo readInfo(const QString& infoPath) {
    const QList<QByteArray> lines = readFile(infoPath).split('\n');
    // A wrong header is reported but does not stop the reading, so the caller's own checks on the
    // path and date still run.
    EXPECT_EQ(lines.value(0), "[Trash Info]");
    TrashInfo info;
    for (const QByteArray& line : lines) {
        // Percent-decoding comes first and works on bytes, as one Cyrillic letter is two escapes:
        // "%D0%9F" becomes two bytes, which decodeName then turns into "П".
        if (line.startsWith("Path="))
            info.path = QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5)));
        if (line.startsWith("DeletionDate="))
            info.deletionDate =
                QDateTime::fromString(QString::fromLatin1(line.mid(13)), "yyyy-MM-ddTHH:mm:ss");
    }
    // A key that was not found leaves the path empty or the date invalid, which the callers'
    // comparisons then catch.
    return info;
}

// Looks at the item itself with lstat, so a link in place of a folder does not pass for the
// folder. The mask drops the file type but keeps the sticky, setuid and setgid bits, so a
// comparison with 0700 rules those out too. If lstat fails, the zeroed struct gives 0, which
// matches no expected mode.
mode_t modeOf(const QString& path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

class TrashTest : public sorvel::test::HomeTest {
protected:
    QString trash() const { return home.dataHome() + "/Trash"; }
};

TEST_F(TrashTest, FileGoesToTheHomeTrashWithItsInfoAndComesBack) {
    const QString note = home.path() + "/Документы/SORVEL/План на неделю.md";
    writeFile(note, "пункты");
    // The info file keeps whole seconds. An item trashed at 12:00:05.7 is dated 12:00:05, which is
    // earlier than a start taken at 12:00:05.6; going back one second keeps the lower bound true.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    const TrashEntry entry = Trash::trash(note);
    EXPECT_FALSE(QFile::exists(note));
    EXPECT_EQ(entry.originalPath, note);
    EXPECT_EQ(entry.trashedPath, trash() + "/files/План на неделю.md");
    EXPECT_EQ(entry.infoPath, trash() + "/info/План на неделю.md.trashinfo");
    EXPECT_EQ(readFile(entry.trashedPath), "пункты");
    // The trash and both its subfolders must be open to their owner alone.
    for (const QString& folder : {trash(), trash() + "/files", trash() + "/info"})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();

    // Path is the absolute path, percent-encoded byte by byte; the date is local time.
    const QByteArray raw = readFile(entry.infoPath);
    // The slash is left out of the encoding so that the path keeps its separators, while a space
    // becomes %20. The newline at the end of the expected text shows that nothing follows the name
    // on that line.
    EXPECT_TRUE(
        raw.contains("Path=" + QFile::encodeName(home.path()).toPercentEncoding("/") +
                     "/%D0%94%D0%BE%D0%BA%D1%83%D0%BC%D0%B5%D0%BD%D1%82%D1%8B/SORVEL/"
                     "%D0%9F%D0%BB%D0%B0%D0%BD%20%D0%BD%D0%B0%20%D0%BD%D0%B5%D0%B4%D0%B5%D0%BB%D1%8E.md\n"))
        << raw.constData();
    const TrashInfo info = readInfo(entry.infoPath);
    EXPECT_EQ(info.path, note);
    EXPECT_GE(info.deletionDate, before);
    EXPECT_LE(info.deletionDate, QDateTime::currentDateTime());
    // The returned date must be cut to whole seconds just like the written one: with milliseconds
    // left in the entry the two would differ.
    EXPECT_EQ(info.deletionDate, entry.deletionDate);

    Trash::restore(entry);
    EXPECT_EQ(readFile(note), "пункты");
    EXPECT_FALSE(QFile::exists(entry.trashedPath));
    EXPECT_FALSE(QFile::exists(entry.infoPath));
}

TEST_F(TrashTest, SameNamesFoldersAndLinksEachKeepTheirOwnEntry) {
    const QString a = home.path() + "/notes/a/Итоги.md";
    const QString b = home.path() + "/notes/b/Итоги.md";
    const QString folder = home.path() + "/notes/Проект";
    const QString link = home.path() + "/notes/ссылка.md";
    writeFile(a, "a");
    writeFile(b, "b");
    writeFile(folder + "/внутри.md", "в папке");
    // The link points at the first note, which is trashed before it. By the time the link's turn
    // comes it is dangling, so a check that followed links would report it as missing.
    ASSERT_TRUE(QFile::link(a, link));

    const TrashEntry first = Trash::trash(a);
    const TrashEntry second = Trash::trash(b);
    const TrashEntry folderEntry = Trash::trash(folder);
    const TrashEntry linkEntry = Trash::trash(link);
    EXPECT_EQ(QFileInfo(first.trashedPath).fileName(), "Итоги.md");
    // The number goes before the extension, so the file keeps its type: the second "Итоги.md"
    // becomes "Итоги.2.md".
    EXPECT_EQ(QFileInfo(second.trashedPath).fileName(), "Итоги.2.md");
    EXPECT_EQ(QFileInfo(second.infoPath).fileName(), "Итоги.2.md.trashinfo");
    // The info file takes the numbered name, but its Path keeps the name the item had, which is
    // where it has to return.
    EXPECT_EQ(readInfo(second.infoPath).path, b);
    EXPECT_EQ(readFile(folderEntry.trashedPath + "/внутри.md"), "в папке");
    // The link itself went, not what it points at (already in the trash).
    EXPECT_TRUE(QFileInfo(linkEntry.trashedPath).isSymLink());

    // All four are in the trash together before the first one returns, so each restore has to find
    // its own item among same-named neighbours.
    for (const TrashEntry& entry : {first, second, folderEntry, linkEntry}) {
        Trash::restore(entry);
        EXPECT_FALSE(QFile::exists(entry.infoPath));
    }
    EXPECT_EQ(readFile(a), "a");
    EXPECT_EQ(readFile(b), "b");
    EXPECT_EQ(readFile(folder + "/внутри.md"), "в папке");
    // The target is compared as text, so the link came back as a link with the path it had before.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), a);
    // Hidden and system entries are counted as well; otherwise a leftover dangling link would go
    // unseen and the folder would pass as empty.
    EXPECT_TRUE(QDir(trash() + "/files")
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

TEST_F(TrashTest, RestoreNeverReplacesWhatTookThePlace) {
    const QString note = home.path() + "/Заметка.md";
    writeFile(note, "старая");
    const TrashEntry entry = Trash::trash(note);
    // A new file now holds the old name, so the restore has nowhere to put the trashed one.
    writeFile(note, "новая");

    try {
        Trash::restore(entry);
        // Reached only if restore did not throw. FAIL leaves the test at once, so the checks below
        // run only after a refusal.
        FAIL() << "restored over a newer file";
    } catch (const FileError& error) {
        EXPECT_EQ(error.posixCode(), EEXIST);
    }
    // A refused restore must change nothing: the newer file keeps its text, and the trashed file
    // and its info both stay, so the old text is not lost.
    EXPECT_EQ(readFile(note), "новая");
    EXPECT_EQ(readFile(entry.trashedPath), "старая");
    EXPECT_TRUE(QFile::exists(entry.infoPath));
}

TEST_F(TrashTest, MakesAMissingDataFolderAndTouchesNothingElse) {
    // Where $XDG_DATA_HOME did not exist, Qt's own trash wrote into the working folder.
    const QString data = home.path() + "/not-yet/share";
    ::setenv("XDG_DATA_HOME", QFile::encodeName(data).constData(), 1);
    const QString note = home.path() + "/x.md";
    writeFile(note, "x");
    const QString workingFolder = QDir::currentPath();
    // The listing includes hidden entries, since a stray trash folder could have a name starting
    // with a dot. Names alone are compared before and after.
    const QStringList before = QDir(workingFolder).entryList(QDir::AllEntries | QDir::Hidden);

    const TrashEntry entry = Trash::trash(note);
    EXPECT_EQ(entry.trashedPath, data + "/Trash/files/x.md");
    EXPECT_TRUE(QFile::exists(entry.trashedPath));
    EXPECT_EQ(QDir(workingFolder).entryList(QDir::AllEntries | QDir::Hidden), before);
}

TEST_F(TrashTest, MissingItemFailsAndLeavesNoInfo) {
    try {
        Trash::trash(home.path() + "/нет.md");
        FAIL();
    } catch (const FileError& error) {
        EXPECT_EQ(error.posixCode(), ENOENT);
    }
    // An info file without its item would show up as a trashed file that cannot be restored, so a
    // failed move must not leave one.
    EXPECT_FALSE(QFile::exists(trash() + "/info/нет.md.trashinfo"));
}

TEST_F(TrashTest, TopDirectoryTrashIsTheStickySharedOneOrOurOwn) {
    // The user id is passed in, so the expected paths can be written out and do not depend on who
    // runs the tests.
    const uid_t uid = 1234;
    const auto top = [&](const QString& name) {
        const QString path = home.path() + "/" + name;
        QDir().mkpath(path);
        return path;
    };
    const QString sticky = top("sticky");
    // The mode is set by a separate chmod because mkpath is subject to the umask and would not
    // give the sticky bit.
    QDir().mkpath(sticky + "/.Trash");
    ::chmod(QFile::encodeName(sticky + "/.Trash").constData(), 01777);
    const QString plain = top("plain");
    // Writable by everyone but not sticky: any user could rename or delete another user's items
    // here, so this folder must not be used.
    QDir().mkpath(plain + "/.Trash");
    ::chmod(QFile::encodeName(plain + "/.Trash").constData(), 0777);
    const QString linked = top("linked");
    // The link leads to a folder that would qualify, so being a link is the one reason left for
    // passing it over.
    ASSERT_TRUE(QFile::link(sticky + "/.Trash", linked + "/.Trash"));
    const QString none = top("none");

    // A sticky shared folder gives a subfolder named after the user id. The three others fall back
    // to the user's own ".Trash-1234" beside it.
    EXPECT_EQ(Trash::topDirectoryTrash(sticky, uid), sticky + "/.Trash/1234");
    EXPECT_EQ(Trash::topDirectoryTrash(plain, uid), plain + "/.Trash-1234");
    EXPECT_EQ(Trash::topDirectoryTrash(linked, uid), linked + "/.Trash-1234");
    EXPECT_EQ(Trash::topDirectoryTrash(none, uid), none + "/.Trash-1234");
    // The root already ends in a slash, so joining must not produce "//.Trash-1234".
    EXPECT_EQ(Trash::topDirectoryTrash("/", uid), "/.Trash-1234");
}

TEST_F(TrashTest, ItemOnAnotherFileSystemGoesToThatFileSystemsTrash) {
    struct stat shm {
    }, own{};
    if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/shm to stand for a second file system";
    ::stat(QFile::encodeName(home.path()).constData(), &own);
    // With the same device number there is no second file system, and the item would rightly go to
    // the home trash.
    if (shm.st_dev == own.st_dev) GTEST_SKIP() << "/dev/shm is on the home's file system here";

    QTemporaryDir elsewhere("/dev/shm/sorvel-trash-XXXXXX");
    ASSERT_TRUE(elsewhere.isValid());
    const QString note = elsewhere.path() + "/Чужой диск.md";
    writeFile(note, "там");
    const QString expectedTrash = Trash::topDirectoryTrash("/dev/shm", ::getuid());
    // This trash lies outside the fixture's home and may already belong to the user. Remembering
    // whether it was there lets the last line remove it only if this test made it.
    const bool trashExisted = QFileInfo::exists(expectedTrash);

    const TrashEntry entry = Trash::trash(note);
    // Only the folder is compared: a trash that existed before may already hold this name, and the
    // item would then get a numbered one.
    EXPECT_TRUE(entry.trashedPath.startsWith(expectedTrash + "/files/")) << entry.trashedPath.toStdString();
    EXPECT_EQ(readFile(entry.trashedPath), "там");
    // The home trash may be missing or empty, but must not hold the item.
    EXPECT_FALSE(QDir(trash() + "/files").exists() && !QDir(trash() + "/files").isEmpty());
    // The path is relative to the file system's top directory.
    EXPECT_EQ(readInfo(entry.infoPath).path, QDir("/dev/shm").relativeFilePath(note));

    Trash::restore(entry);
    EXPECT_EQ(readFile(note), "там");
    if (!trashExisted) QDir(expectedTrash).removeRecursively();
}

// A second file system of its own: the run below, in a private mount namespace where it may mount
// a tmpfs and bind mounts. The case re-runs this executable there; the namespace goes with it.
TEST_F(TrashTest, AcrossMountsEachItemGoesToItsOwnMountsTrashAndComesBack) {
    // A trial run of "true" with the same options shows whether this user may make a namespace, so
    // a missing permission skips the case instead of failing it.
    try {
        sorvel::test::ChildProcess::run("unshare", {"-m", "--propagation", "private", "true"});
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no private mount namespace here (only the /dev/shm case runs): " << error.what();
    }
    QProcess inside;
    inside.setProcessChannelMode(QProcess::MergedChannels);
    // The disabled case is named in full and needs the extra flag to run. In a normal run it stays
    // off, because it mounts file systems and would do so outside a private namespace.
    inside.start(sorvel::test::ChildProcess::locate("unshare"),
                 {"-m", "--propagation", "private", QCoreApplication::applicationFilePath(),
                  "--gtest_also_run_disabled_tests", "--gtest_filter=TrashTest.DISABLED_InAPrivateMountNamespace"});
    ASSERT_TRUE(inside.waitForFinished(60000));
    const QByteArray output = inside.readAll();
    EXPECT_EQ(inside.exitCode(), 0) << output.constData();
    // The exit code is not enough: googletest also returns 0 when the filter matches nothing or
    // the case skips itself. The line naming one passed test shows that it really ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

// Faults mended: the top directory was the highest folder of the same device, so a bind mount
// (one device, two mounts) picked a folder on another mount and the move failed; the info file's
// Path was relative to the resolved top but made from the unresolved item; and a mount point got
// a trash made on the file system above it before its move failed.
TEST_F(TrashTest, DISABLED_InAPrivateMountNamespace) {
    // Taken down before the home goes, newest first.
    struct Mounts {
        QStringList points;
        // As a local object's destructor this also runs when an ASSERT leaves the case early.
        // Mounts made as disk, bound, ownAgain come off as ownAgain, bound, disk. MNT_DETACH takes
        // a mount away even while something still uses it.
        ~Mounts() {
            for (auto point = points.crbegin(); point != points.crend(); ++point)
                ::umount2(QFile::encodeName(*point).constData(), MNT_DETACH);
        }
    } mounts;
    const uid_t uid = ::getuid();
    const QString disk = home.path() + "/disk";
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_EQ(::mount("none", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=4m,mode=0755"), 0)
        << std::strerror(errno);
    mounts.points.append(disk);
    const auto bind = [&mounts](const QString& from, const QString& to) {
        EXPECT_TRUE(QDir().mkpath(to));
        EXPECT_EQ(::mount(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), nullptr, MS_BIND,
                          nullptr),
                  0)
            << std::strerror(errno);
        // The point is noted even if the mount failed; unmounting a plain folder merely returns an
        // error, which the destructor ignores.
        mounts.points.append(to);
    };
    // A folder of the disk shown a second time elsewhere, a folder of the home's own file system
    // likewise, and a link into the disk.
    ASSERT_TRUE(QDir().mkpath(disk + "/inner"));
    // Both paths now show the same device number, yet rename(2) between them fails with EXDEV
    // because they are two mounts. Choosing a trash by device alone is therefore not enough.
    bind(disk + "/inner", home.path() + "/elsewhere/bound");
    ASSERT_TRUE(QDir().mkpath(home.path() + "/own"));
    bind(home.path() + "/own", home.path() + "/ownAgain");
    // The link dangles at first: "notes" appears on the disk when the first row writes its file
    // there, which is before the row that goes through the link.
    ASSERT_TRUE(QFile::link(disk + "/notes", home.path() + "/toDisk"));

    const struct {
        const char* name;
        QString item;
        QString trash;
        // The expected Path, relative to the top of the item's mount after links are resolved:
        // "toDisk/Ссылка.md" in the home is "notes/Ссылка.md" on the disk.
        QString pathValue;
        // The row that sets this must stay last. The shared folder it makes remains on the disk,
        // and the earlier disk rows expect the user's own trash, which is chosen only while no
        // shared one exists.
        bool sharedTrash = false;
    } cases[] = {
        {"a file on the disk", disk + "/notes/Итоги.md", disk + "/.Trash-" + QString::number(uid), "notes/Итоги.md"},
        {"a bind mount of the disk", home.path() + "/elsewhere/bound/Смета.md",
         home.path() + "/elsewhere/bound/.Trash-" + QString::number(uid), "Смета.md"},
        {"a bind mount of the home's file system", home.path() + "/ownAgain/Список.md",
         home.path() + "/ownAgain/.Trash-" + QString::number(uid), "Список.md"},
        {"through a link into the disk", home.path() + "/toDisk/Ссылка.md", disk + "/.Trash-" + QString::number(uid),
         "notes/Ссылка.md"},
        {"the disk's shared sticky trash", disk + "/notes/План.md", disk + "/.Trash/" + QString::number(uid),
         "notes/План.md", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.sharedTrash) {
            ASSERT_TRUE(QDir().mkpath(disk + "/.Trash"));
            ::chmod(QFile::encodeName(disk + "/.Trash").constData(), 01777);
        }
        // The row's name serves as the file's text, so the check after the restore also shows that
        // the right item came back.
        writeFile(row.item, row.name);
        TrashEntry entry;
        try {
            entry = Trash::trash(row.item);
        } catch (const FileError& error) {
            // Reports the error with its trace and goes on to the next row, as there is no entry
            // to check or restore.
            ADD_FAILURE() << error.traceText().toStdString();
            continue;
        }
        EXPECT_EQ(entry.trashedPath, row.trash + "/files/" + QFileInfo(row.item).fileName());
        EXPECT_EQ(entry.infoPath, row.trash + "/info/" + QFileInfo(row.item).fileName() + ".trashinfo");
        EXPECT_EQ(readInfo(entry.infoPath).path, row.pathValue);
        // The user's folder is private even where it sits inside a shared trash that everyone may
        // write to.
        EXPECT_EQ(modeOf(row.trash), 0700u);
        EXPECT_FALSE(QFile::exists(row.item));
        Trash::restore(entry);
        EXPECT_EQ(readFile(row.item), row.name);
        EXPECT_FALSE(QFile::exists(entry.infoPath));
        EXPECT_FALSE(QFile::exists(entry.trashedPath));
    }
    // A bind mount's item must not have fallen back to the home trash either.
    EXPECT_FALSE(QFileInfo::exists(trash() + "/files/Смета.md"));

    // A shared trash that refuses this user's folder: the disk's own trash takes the item.
    QDir(disk + "/.Trash").removeRecursively();
    // The rows above left this folder behind. Removing it shows that the fallback can make the
    // trash afresh.
    QDir(disk + "/.Trash-" + QString::number(uid)).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(disk + "/.Trash"));
    ::chmod(QFile::encodeName(disk + "/.Trash").constData(), 01777);
    // A plain file takes the name the user's folder needs, so the shared trash looks right by its
    // mode but cannot be used.
    writeFile(disk + "/.Trash/" + QString::number(uid), "not a folder");
    writeFile(disk + "/notes/Отказ.md", "отказ");
    const TrashEntry refused = Trash::trash(disk + "/notes/Отказ.md");
    EXPECT_EQ(refused.trashedPath, disk + "/.Trash-" + QString::number(uid) + "/files/Отказ.md");
    Trash::restore(refused);

    // A mount point cannot move: nothing is made on the file system above it.
    try {
        Trash::trash(home.path() + "/elsewhere/bound");
        ADD_FAILURE() << "a mount point went to a trash";
    } catch (const FileError& error) {
        EXPECT_EQ(error.posixCode(), EBUSY);
    }
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/elsewhere/.Trash-" + QString::number(uid)));
    // After the refusal the mount point is still there and still a folder.
    EXPECT_TRUE(QFileInfo(home.path() + "/elsewhere/bound").isDir());
}

} // namespace
