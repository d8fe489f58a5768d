/*
 * Creates small files under a test home folder, asks the deletion service to remove paths among
 * them, and checks both the returned result and what is left on disk. The service is bound to one
 * root, the Recordings folder in that home, while the helper writes anywhere in the home, so files
 * can also lie outside the root. The cases cover refused paths, successful deletion and a folder
 * that forbids it.
 */
#include "SorvelRecorder/RecordingFileDeletionService.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace sorvel::recorder {
namespace {

using Result = RecordingFileDeleteResult;

class DeletionTests : public sorvel::test::HomeTest {
protected:
    // Must stay declared before the service, whose initializer reads it; members are initialized
    // in declaration order.
    QString root = home.path() + QStringLiteral("/Recordings");
    RecordingFileDeletionService service{RecordingFileRegistry(root)};

    QString make(const QString& relative) const {
        const QString path = home.path() + QLatin1Char('/') + relative;
        // QFile creates the file but not its parent folders, so these come first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
        return path;
    }
};

TEST_F(DeletionTests, refusesPathsOutsideTheRootAndFolders) {
    const QString outside = make(QStringLiteral("outside/secret.m4a"));
    const QString sibling = make(QStringLiteral("Recordings-old/s/mixed-whisper.m4a"));
    // Also creates the s1 folder, which the link below needs.
    make(QStringLiteral("Recordings/s1/microphone.caf"));
    const QString controlled = make(QStringLiteral("Recordings/s1/bell\x07.m4a"));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/s1/link.m4a")));
    ASSERT_TRUE(QFile::link(root, home.path() + QStringLiteral("/via")));

    // Two rows start with the root's text yet lie outside it: Recordings-old shares the prefix
    // without the separator, and /../outside/ climbs back out. The via row reaches a real
    // recording, but through a linked folder, and is refused too.
    const std::vector<std::pair<QString, Result>> rows = {
        {QString(), Result::invalidPath},
        {QStringLiteral("   \n"), Result::invalidPath},
        {QStringLiteral("Recordings/s1/microphone.caf"), Result::invalidPath},
        {root, Result::invalidPath},
        {root + QStringLiteral("/"), Result::invalidPath},
        {root + QStringLiteral("/../outside/secret.m4a"), Result::invalidPath},
        {sibling, Result::invalidPath},
        {home.path() + QStringLiteral("/via/s1/microphone.caf"), Result::invalidPath},
        {root + QStringLiteral("/s1/link.m4a"), Result::invalidPath},
        {root + QStringLiteral("/s1"), Result::invalidPath},
        {root + QStringLiteral("/s1/missing.m4a"), Result::fileNotFound},
        {controlled, Result::invalidPath},
    };
    for (const auto& [path, expected] : rows) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(service.deleteRecordingFile(path), expected);
    }
    // A refusal must also leave the file in place, which the result alone does not show.
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(sibling));
    EXPECT_TRUE(QFile::exists(controlled));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/s1/microphone.caf")));
    // A file that is already gone counts as success.
    EXPECT_TRUE(isSuccessful(Result::fileNotFound));
    EXPECT_FALSE(isSuccessful(Result::invalidPath));
    EXPECT_EQ(rawValue(Result::permissionDenied), QStringLiteral("permission_denied"));
    EXPECT_EQ(deleteResultFromRawValue(QStringLiteral("file_not_found")), Result::fileNotFound);
    EXPECT_FALSE(deleteResultFromRawValue(QStringLiteral("gone")));
}

TEST_F(DeletionTests, deletesExactlyTheNamedFile) {
    const QString target = make(QStringLiteral("Recordings/s1/mixed-whisper.m4a"));
    const QString neighbour = make(QStringLiteral("Recordings/s1/microphone.caf"));
    EXPECT_EQ(service.deleteRecordingFile(QStringLiteral("  ") + target + QStringLiteral("\n")),
              Result::success);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(QFile::exists(neighbour));
    // A link to a file inside the root goes itself; the file stays.
    ASSERT_TRUE(QFile::link(neighbour, root + QStringLiteral("/s1/alias.caf")));
    EXPECT_EQ(service.deleteRecordingFile(root + QStringLiteral("/s1/alias.caf")), Result::success);
    // isSymLink looks at the link itself, whereas exists would follow it to its target.
    EXPECT_FALSE(QFileInfo(root + QStringLiteral("/s1/alias.caf")).isSymLink());
    EXPECT_TRUE(QFile::exists(neighbour));
}

TEST_F(DeletionTests, readOnlyFolderIsPermissionDenied) {
    if (geteuid() == 0) GTEST_SKIP() << "root may delete anywhere";
    const QString target = make(QStringLiteral("Recordings/s1/system.m4a"));
    // Removing a file needs write permission on its folder, not on the file. The execute bit stays
    // so that paths inside still resolve.
    ASSERT_TRUE(QFile::setPermissions(root + QStringLiteral("/s1"), QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(service.deleteRecordingFile(target), Result::permissionDenied);
    // Reached even when the check above fails, since EXPECT_EQ does not leave the test, so the
    // folder becomes writable again.
    QFile::setPermissions(root + QStringLiteral("/s1"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(QFile::exists(target));
}

} // namespace
} // namespace sorvel::recorder
