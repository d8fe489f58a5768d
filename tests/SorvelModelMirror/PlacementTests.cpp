/*
 * Exercises the last two steps of an install on real files: recording what was installed, so later
 * changes show, and moving a staged folder into its final place. A record is written once over a
 * folder and then queried file by file after the files are altered. Placement is tried on an
 * absent target, on an existing install and across file systems, where it has to fail without
 * touching either side.
 */
#include "SorvelModelMirror/ModelFileRecord.h"
#include "SorvelModelMirror/ModelFolderPlacement.h"
#include "SorvelStorage/SorvelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace sorvel;
using namespace sorvel::mirror;

namespace {

// Returns void because gtest's ASSERT macros need it; a failed open leaves this helper, not the
// calling test.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An unreadable file gives no bytes, so comparing with a non-empty text also proves that the file
// exists.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(ModelFileRecordTest, CoversTheFilesAsTheyWereWhenRecorded) {
    QTemporaryDir dir;
    const QString root = dir.path();
    put(root + "/embedding.onnx", "weights");
    put(root + "/sub/segmentation.onnx", "more weights");
    // Made before the record is written, so the link is there when the folder is scanned and its
    // absence from the record is a choice.
    QFile::link(root + "/embedding.onnx", root + "/linked.onnx");
    ModelFileRecord::write(root);

    EXPECT_EQ(ModelFileRecord::check(root, "embedding.onnx"), std::nullopt);
    EXPECT_EQ(ModelFileRecord::check(root, "sub/segmentation.onnx"), std::nullopt);
    // A link is not what the digest was taken of.
    EXPECT_EQ(ModelFileRecord::check(root, "linked.onnx"), ModelFileRecord::Problem::unrecorded);
    EXPECT_EQ(ModelFileRecord::check(root, "other.onnx"), ModelFileRecord::Problem::unrecorded);

    // Same length as before, seven bytes, so the size alone would not reveal the change.
    put(root + "/embedding.onnx", "weightz");
    EXPECT_EQ(ModelFileRecord::check(root, "embedding.onnx"), ModelFileRecord::Problem::changed);
    // A recorded file that is gone counts as changed; unrecorded is kept for names the record does
    // not cover.
    QFile::remove(root + "/sub/segmentation.onnx");
    EXPECT_EQ(ModelFileRecord::check(root, "sub/segmentation.onnx"), ModelFileRecord::Problem::changed);

    // Without a record, or with one that cannot be read as such, a file that was covered before
    // becomes unrecorded.
    QFile::remove(root + "/" + ModelFileRecord::fileName);
    EXPECT_EQ(ModelFileRecord::check(root, "embedding.onnx"), ModelFileRecord::Problem::unrecorded);
    put(root + "/" + ModelFileRecord::fileName, "not a record\n");
    EXPECT_EQ(ModelFileRecord::check(root, "embedding.onnx"), ModelFileRecord::Problem::unrecorded);
}

TEST(ModelFolderPlacementTest, MovesIntoAnEmptyPlaceAndSwapsWithAnOldInstall) {
    QTemporaryDir dir;
    const QString staged = dir.path() + "/.staging/model";
    const QString target = dir.path() + "/models/campplus";
    put(staged + "/embedding.onnx", "new");
    // Creates the parent but not the target, so the first placement is a plain move.
    QDir().mkpath(dir.path() + "/models");
    ModelFolderPlacement::place(staged, target);
    EXPECT_EQ(contents(target + "/embedding.onnx"), "new");
    EXPECT_FALSE(QFileInfo::exists(staged));

    // The first placement moved the staged folder away, so this builds it again. Target and staged
    // folder now both exist and trade places.
    put(staged + "/embedding.onnx", "newer");
    ModelFolderPlacement::place(staged, target);
    EXPECT_EQ(contents(target + "/embedding.onnx"), "newer");
    // The old install waits at the staged path for the caller's discard.
    EXPECT_EQ(contents(staged + "/embedding.onnx"), "new");
}

TEST(ModelFolderPlacementTest, AFailedSwapLeavesTheOldInstallAsItWas) {
    struct stat shm {};
    struct stat here {};
    QTemporaryDir dir;
    // A rename cannot cross file systems, and that is how the failure is produced. Equal st_dev
    // values mean both paths share one file system, where the swap would succeed, so the test is
    // skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0 ||
        shm.st_dev == here.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system of its own";
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/sorvel-placement-XXXXXX"));
    const QString staged = elsewhere.path() + "/model";
    const QString target = dir.path() + "/campplus";
    put(staged + "/embedding.onnx", "new");
    put(target + "/embedding.onnx", "old");
    EXPECT_THROW(ModelFolderPlacement::place(staged, target), ForeignError);
    EXPECT_EQ(contents(target + "/embedding.onnx"), "old");
    EXPECT_EQ(contents(staged + "/embedding.onnx"), "new");
}
