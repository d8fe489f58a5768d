/*
 * Tries renaming, creating a file and creating a folder against names that are already taken,
 * under the fixture's home folder. Each refusal is read as the errno carried by a FileError, then
 * the files are read back to show that neither side changed. Calls onto free names follow in the
 * same cases, so a function that refused everything would fail too.
 */
#include "Platform/Files/FileError.h"
#include "Platform/Files/NoReplace.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

using sorvel::platform::FileError;
namespace NoReplace = sorvel::platform::NoReplace;
using sorvel::test::readFile;
using sorvel::test::writeFile;

class NoReplaceTest : public sorvel::test::HomeTest {
protected:
    QString at(const QString& name) const { return home.path() + "/" + name; }

    // Gives 0 when nothing is thrown, so an operation that goes through by mistake fails the
    // comparison with EEXIST or ENOENT. An exception of another type is not caught here and fails
    // the test by itself.
    static int errnoOf(const std::function<void()>& operation) {
        try {
            operation();
        } catch (const FileError& error) {
            return error.posixCode();
        }
        return 0;
    }
};

TEST_F(NoReplaceTest, RenameNeverReplacesAFileOrAnEmptyFolder) {
    writeFile(at("a.md"), "первая");
    writeFile(at("b.md"), "вторая");
    QDir().mkpath(at("folder"));
    QDir().mkpath(at("empty"));

    // Plain rename(2) would replace both the file and the empty folder.
    EXPECT_EQ(errnoOf([&] { NoReplace::rename(at("a.md"), at("b.md")); }), EEXIST);
    EXPECT_EQ(errnoOf([&] { NoReplace::rename(at("folder"), at("empty")); }), EEXIST);
    EXPECT_EQ(readFile(at("a.md")), "первая");
    EXPECT_EQ(readFile(at("b.md")), "вторая");
    EXPECT_TRUE(QFileInfo(at("folder")).isDir());

    // The same source moves once the target name is free, so the earlier refusal came from the
    // target and left the source usable.
    NoReplace::rename(at("a.md"), at("c.md"));
    EXPECT_FALSE(QFile::exists(at("a.md")));
    EXPECT_EQ(readFile(at("c.md")), "первая");
    EXPECT_EQ(errnoOf([&] { NoReplace::rename(at("missing"), at("d.md")); }), ENOENT);
}

TEST_F(NoReplaceTest, CreateFileIsWholeAndNeverReplaces) {
    NoReplace::createFile(at("Новая.md"), "текст\r\n");
    EXPECT_EQ(readFile(at("Новая.md")), "текст\r\n");

    EXPECT_EQ(errnoOf([&] { NoReplace::createFile(at("Новая.md"), "другой"); }), EEXIST);
    EXPECT_EQ(readFile(at("Новая.md")), "текст\r\n");
    // A dangling link holds its name too.
    ASSERT_TRUE(QFile::link(at("nowhere"), at("link.md")));
    EXPECT_EQ(errnoOf([&] { NoReplace::createFile(at("link.md"), "x"); }), EEXIST);
    // Opening a dangling link with plain O_CREAT would create the file it points at, so the link's
    // target must still be missing.
    EXPECT_FALSE(QFile::exists(at("nowhere")));

    // No temporary sibling is left behind, whether the create worked or not.
    QStringList left = QDir(home.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    // The link is in the list because QDir::System is asked for: QDir counts a broken link as a
    // system entry and otherwise leaves it out.
    EXPECT_EQ(left, QStringList({"link.md", "Новая.md"}));
}

TEST_F(NoReplaceTest, CreateDirectoryRefusesAnythingAtThePath) {
    NoReplace::createDirectory(at("Папка"));
    EXPECT_TRUE(QFileInfo(at("Папка")).isDir());
    EXPECT_EQ(errnoOf([&] { NoReplace::createDirectory(at("Папка")); }), EEXIST);
    writeFile(at("file"), "x");
    EXPECT_EQ(errnoOf([&] { NoReplace::createDirectory(at("file")); }), EEXIST);
    // Only the last part of the path is created, unlike mkpath: with "missing" absent,
    // "missing/child" fails.
    EXPECT_EQ(errnoOf([&] { NoReplace::createDirectory(at("missing/child")); }), ENOENT);
}

} // namespace
