/*
 * Takes a model file from its digest to a usable folder: digests are compared, disk space is
 * weighed, an archive is unpacked and the folder to use is picked out of the result. The fixture
 * owns one temporary directory per test; archives are built in memory, saved there as a.zip and
 * given to ModelArchive::extract. Refusals are caught and compared as ModelMirrorError values,
 * while hashing a file that is not there surfaces as ForeignError.
 */
#include "LoopbackMirror.h"
#include "SorvelModelMirror/ModelArchive.h"
#include "SorvelModelMirror/ModelChecksum.h"
#include "SorvelModelMirror/ModelDiskSpace.h"
#include "SorvelModelMirror/ModelMirrorError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::mirror;
using sorvel::test::makeZip;
using sorvel::test::ZipEntry;

namespace {

// Returns its own path so that the call can stand as an argument. The QFile is destroyed on
// return, which closes and flushes it before the caller reads the path. An existing file is
// truncated.
QString write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

class FileChecksTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    // Turns the expected exception into a value the caller can inspect. If extraction succeeds,
    // the test is marked failed and an installFailed error comes back, so a check for
    // archiveBroken fails as well. Other exception types pass through.
    ModelMirrorError extractError(const QByteArray& zip, const QString& destination) {
        try {
            ModelArchive::extract(write(path("a.zip"), zip), destination, QStringLiteral("model"));
        } catch (const ModelMirrorError& error) {
            return error;
        }
        ADD_FAILURE() << "extraction passed";
        return ModelMirrorError::installFailed({});
    }
};

} // namespace

TEST_F(FileChecksTest, ChecksumStreamsAndComparesWithoutCase) {
    EXPECT_EQ(ModelChecksum::sha256(write(path("empty"), {})),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // 1 << 20 is 1,048,576 bytes. The 17 bytes added below make 1,048,593, an odd length that no
    // power-of-two block divides, so a short last read is covered too.
    const QByteArray mebibyte(1 << 20, 'x');
    EXPECT_EQ(ModelChecksum::sha256(write(path("mib"), mebibyte)), test::sha256Hex(mebibyte));
    const QByteArray longer = mebibyte + QByteArray(17, 'y');
    const QString file = write(path("longer"), longer);
    const QString digest = test::sha256Hex(longer);
    // Letter case is ignored, but a trailing space still counts as a difference. A missing file
    // makes matches return false, whereas sha256 throws.
    EXPECT_TRUE(ModelChecksum::matches(file, digest.toUpper()));
    EXPECT_FALSE(ModelChecksum::matches(file, digest + QLatin1Char(' ')));
    EXPECT_FALSE(ModelChecksum::matches(path("missing"), digest));
    EXPECT_THROW(ModelChecksum::sha256(path("missing")), ForeignError);
    EXPECT_NO_THROW(ModelChecksum::verify(file, digest.toUpper(), "model"));
    try {
        ModelChecksum::verify(file, QStringLiteral("00"), QStringLiteral("model"));
        ADD_FAILURE();
    } catch (const ModelMirrorError& error) {
        EXPECT_EQ(error, ModelMirrorError::checksumMismatch("model", "00", digest));
    }
}

TEST(ModelDiskSpaceTest, NeedMustStayBelowTheCapacity) {
    // The need is bytes, doubled when unpacking, and it must be strictly less than what is
    // available: 100 of 100 is refused and 101 passes; unpacking needs 200, so 150 is refused and
    // 201 passes. With no known capacity nothing is refused, even for a size whose double would
    // overflow qint64.
    const struct {
        qint64 bytes;
        std::optional<qint64> available;
        bool unpacking;
        std::optional<std::pair<qint64, qint64>> refused;
    } cases[] = {
        {100, 100, false, std::pair<qint64, qint64>{100, 100}},
        {100, 101, false, std::nullopt},
        {100, 150, true, std::pair<qint64, qint64>{200, 150}},
        {100, 201, true, std::nullopt},
        {std::numeric_limits<qint64>::max(), std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        try {
            ModelDiskSpace::ensure(c.bytes, c.available, c.unpacking);
            EXPECT_FALSE(c.refused) << c.bytes;
        } catch (const ModelMirrorError& error) {
            // ASSERT stops here on an unexpected refusal, because reading an empty optional on the
            // next line would be undefined.
            ASSERT_TRUE(c.refused) << c.bytes;
            EXPECT_EQ(error, ModelMirrorError::notEnoughSpace(c.refused->first, c.refused->second));
        }
    }
    QTemporaryDir dir;
    // More than the whole disk: free space moves while other programs write and delete.
    const qint64 total = QStorageInfo(dir.path()).bytesTotal();
    EXPECT_THROW(ModelDiskSpace::ensure(total + 1, dir.path(), false), ModelMirrorError);
    EXPECT_NO_THROW(ModelDiskSpace::ensure(1, dir.path(), true));
}

TEST_F(FileChecksTest, ExtractReplacesTheDestinationAndKeepsTheTree) {
    const QString destination = path("out");
    // Left in the destination beforehand to show that extraction replaces the folder instead of
    // merging into it.
    write(destination + QStringLiteral("/stale.txt"), "old");
    const QByteArray zip = makeZip({{"top/encoder.onnx", "E", {}},
                                    {"top/sub/tokens.txt", "T", {}},
                                    {"top/link", {}, QStringLiteral("sub/tokens.txt")}});
    ModelArchive::extract(write(path("a.zip"), zip), destination, QStringLiteral("model"));
    EXPECT_FALSE(QFileInfo::exists(destination + QStringLiteral("/stale.txt")));
    EXPECT_EQ(test::readFile(destination + QStringLiteral("/top/sub/tokens.txt")), "T");
    EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/top/link")).isSymLink());
    // top is the sole entry of the destination, so unwrapping steps into it.
    EXPECT_EQ(ModelArchive::unwrapSingleDirectory(destination), destination + QStringLiteral("/top"));
}

TEST_F(FileChecksTest, ExtractRefusesEntriesThatLeaveTheFolder) {
    // The destination sits two levels deep so that escapes land inside the temporary directory,
    // where the checks at the end can look: ../escape.txt would become nested/escape.txt, and a
    // link to ../../outside would point at outside.
    const QString destination = path("nested/out");
    // One good entry does not save an archive with a bad one. dir/../../escape.txt goes down one
    // level and up two, so its harmless start must not hide where it ends. Links are judged by
    // their target, relative or absolute.
    const std::vector<ZipEntry> hostile[] = {
        {{"ok.txt", "fine", {}}, {"../escape.txt", "evil", {}}},
        {{"/tmp/absolute.txt", "evil", {}}},
        {{"dir/../../escape.txt", "evil", {}}},
        {{"link", {}, QStringLiteral("../../outside")}},
        {{"link", {}, QStringLiteral("/etc")}},
    };
    for (const auto& entries : hostile) {
        const ModelMirrorError error = extractError(makeZip(entries), destination);
        EXPECT_EQ(error.kind(), ModelMirrorError::Case::archiveBroken) << entries.back().name.toStdString();
        EXPECT_EQ(error.role(), QStringLiteral("model"));
        // A damaged archive has the same kind, so the reason text is what tells an escaping entry
        // from broken data.
        EXPECT_TRUE(error.reason().contains(QStringLiteral("за пределы папки")))
            << error.reason().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path("nested/escape.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("escape.txt")));
    EXPECT_FALSE(QFileInfo::exists(path("outside")));
}

TEST_F(FileChecksTest, ExtractReportsADamagedArchive) {
    // Random bytes barely compress, so cutting the archive in half lands inside the entry's data
    // and also loses the directory at its end. The fixed seed gives the same bytes on each run.
    QByteArray noise(1 << 16, 0);
    QRandomGenerator random(7);
    for (char& byte : noise)
        byte = char(random.generate() & 0xff);
    QByteArray zip = makeZip({{"encoder.onnx", noise, {}}});
    const ModelMirrorError error = extractError(zip.left(zip.size() / 2), path("out"));
    EXPECT_EQ(error.kind(), ModelMirrorError::Case::archiveBroken);
    EXPECT_FALSE(error.reason().isEmpty());
    EXPECT_EQ(extractError("not a zip at all", path("out")).kind(), ModelMirrorError::Case::archiveBroken);
}

TEST_F(FileChecksTest, UnwrapOnlyASingleVisibleFolder) {
    // Unwrapping goes down one level and stops at inner, although inner also holds a single
    // folder. The hidden file does not count as a second entry.
    QDir().mkpath(path("one/inner/deeper"));
    write(path("one/.hidden"), "h");
    EXPECT_EQ(ModelArchive::unwrapSingleDirectory(path("one")), path("one/inner"));
    // A lone file is no folder to step into, and two folders leave no single choice; both return
    // the path they were given.
    write(path("file/only.txt"), "x");
    EXPECT_EQ(ModelArchive::unwrapSingleDirectory(path("file")), path("file"));
    QDir().mkpath(path("two/a"));
    QDir().mkpath(path("two/b"));
    EXPECT_EQ(ModelArchive::unwrapSingleDirectory(path("two")), path("two"));
}
