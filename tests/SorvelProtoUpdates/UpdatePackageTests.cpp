// Update packages made at test time with throwaway keys, checked and read by the real code.

#include "UpdateFixtures.h"
#include "Updates/UpdateImage.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using namespace sorvel::test;

namespace {

// Builds signed packages and checks that the reader accepts good ones and refuses altered ones
// with the right failure case. Packages are written to a folder in the test home, then inspected
// or unpacked with the public half of the fixture's key. An unpacked tree can be checked again
// later, because it carries its signed statement with it. failureOf turns a thrown UpdateFailure
// into its case, so refusals can be compared like values. Statement parsing and version comparison
// are tested directly, without a package.
class UpdatePackageTest : public HomeTest {
protected:
    // A second call to make() gives an unrelated pair, which is how a wrong signer is produced
    // below.
    ThrowawayKey key = ThrowawayKey::make();
    QString folder = home.path() + QStringLiteral("/Updates");

    void SetUp() override { QDir().mkpath(folder); }

    // Only UpdateFailure is caught; any other exception passes through and fails the test by
    // itself.
    UpdateFailure::Case failureOf(const std::function<void()>& work) {
        try {
            work();
        } catch (const UpdateFailure& failure) {
            return failure.which();
        }
        // The function must return something even when nothing was thrown. The test has already
        // failed here, and storage is a case that no caller in this file expects.
        ADD_FAILURE() << "no failure";
        return UpdateFailure::Case::storage;
    }
};

} // namespace

TEST_F(UpdatePackageTest, AGoodPackageIsReadAndItsUnpackedFolderRemoved) {
    const QString image = writeSamplePackage(folder, key, 7, QStringLiteral("1.4.2"));
    // Inspecting unpacks the package for a while, so the folder listing below is as much a part of
    // the test as the values returned.
    const UpdateInspected inspected = UpdateImage::inspectNow(image, key.publicRaw);
    EXPECT_EQ(inspected, (UpdateInspected{QStringLiteral("company.dumo.sorvel"), QStringLiteral("1.4.2"), 7, std::nullopt, {62}}));
    // Hidden entries are listed too, so a leftover working folder with a dot in its name would
    // also be noticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("SORVEL-7.sorvelpkg")});
}

// The unpacked tree carries its statement, so a staged or installed copy can be checked again.
TEST_F(UpdatePackageTest, AnUnpackedTreeIsCheckedAgainFileByFile) {
    const QString image = writeSamplePackage(folder, key, 7);
    const QString tree = UpdateImage::unpackNow(image, key.publicRaw, home.path() + QStringLiteral("/.stage"));
    EXPECT_EQ(UpdateImage::checkTree(tree, key.publicRaw).build, 7);
    // This file inside the tree is what allows a check without the package at hand.
    EXPECT_TRUE(QFile::exists(tree + QStringLiteral("/share/sorvel/SIGNATURE")));
    // The tree is untouched at this point; only the key differs, so the refusal is about who
    // signed it.
    EXPECT_EQ(failureOf([&] { UpdateImage::checkTree(tree, ThrowawayKey::make().publicRaw); }), UpdateFailure::Case::signature);

    QFile worker(tree + QStringLiteral("/libexec/sorvel/SorvelTranscriptionWorker"));
    // Append keeps the signed content and adds seven bytes at the end, so a check of the file's
    // beginning alone would not be enough.
    ASSERT_TRUE(worker.open(QIODevice::Append));
    worker.write("changed");
    // Closing writes out the buffered bytes; before that the check could still read the old
    // content.
    worker.close();
    EXPECT_EQ(failureOf([&] { UpdateImage::checkTree(tree, key.publicRaw); }), UpdateFailure::Case::signature);
    // A file that is listed but absent is refused with the same case as one whose content changed.
    ASSERT_TRUE(QFile::remove(worker.fileName()));
    EXPECT_EQ(failureOf([&] { UpdateImage::checkTree(tree, key.publicRaw); }), UpdateFailure::Case::signature);

    QFile::setPermissions(tree + QStringLiteral("/share/sorvel/Info.json"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(failureOf([&] { UpdateImage::checkTree(tree, key.publicRaw); }), UpdateFailure::Case::signature);
}

// Links that stay in the tree, up and down its folders and onto another link, are unpacked as
// links.
TEST_F(UpdatePackageTest, LinksInsideTheTreeAreKept) {
    using package::PayloadEntry;
    QList<PayloadEntry> entries = sampleTree(7);
    entries.append({QStringLiteral("SORVEL/bin/worker"), PayloadEntry::Kind::symlink, {}, 0777,
                    QStringLiteral("../libexec/sorvel/SorvelTranscriptionWorker")});
    // A link to a link: again leads to worker, which leads to the file in libexec.
    entries.append({QStringLiteral("SORVEL/bin/again"), PayloadEntry::Kind::symlink, {}, 0777, QStringLiteral("worker")});
    // Seen from share/sorvel, ".." is share, which contains sorvel again. Code that walks the tree
    // must not follow links, or it would go round in circles.
    entries.append({QStringLiteral("SORVEL/share/sorvel/up"), PayloadEntry::Kind::symlink, {}, 0777, QStringLiteral("..")});
    // The target takes a detour. From share it goes into sorvel, back out and in again, and ends
    // at share/sorvel/Sounds, still inside the tree.
    entries.append({QStringLiteral("SORVEL/share/sounds"), PayloadEntry::Kind::symlink, {}, 0777,
                    QStringLiteral("./sorvel/../sorvel/Sounds")});
    const QString image = folder + QStringLiteral("/SORVEL-7.sorvelpkg");
    package::packEntries(entries, key.privatePem, image, 0);
    const QString tree = UpdateImage::unpackNow(image, key.publicRaw, home.path() + QStringLiteral("/.stage"));
    EXPECT_TRUE(QFileInfo(tree + QStringLiteral("/bin/again")).isSymLink());
    // Both sides are made canonical, so the comparison holds even if the path of the test home
    // itself contains a link.
    EXPECT_EQ(QFileInfo(tree + QStringLiteral("/bin/again")).canonicalFilePath().toStdString(),
              QFileInfo(tree + QStringLiteral("/libexec/sorvel/SorvelTranscriptionWorker")).canonicalFilePath().toStdString());
    EXPECT_TRUE(QFileInfo(tree + QStringLiteral("/share/sorvel/up")).isSymLink());
    // The sound file is reached through the link, which proves that the detour resolves after
    // unpacking.
    EXPECT_TRUE(QFile::exists(tree + QStringLiteral("/share/sounds/tw_key1.caf")));
}

TEST_F(UpdatePackageTest, WhatCannotBeCheckedIsAVerificationFailure) {
    const QString image = writeSamplePackage(folder, key, 7);
    // A missing package and an empty key both mean that no check could be made. That is reported
    // as verification, while content that was checked and found wrong is signature.
    EXPECT_EQ(failureOf([&] { UpdateImage::verifyImageNow(folder + QStringLiteral("/missing.sorvelpkg"), key.publicRaw); }),
              UpdateFailure::Case::verification);
    EXPECT_EQ(failureOf([&] { UpdateImage::verifyImageNow(image, QByteArray()); }), UpdateFailure::Case::verification);
}

TEST_F(UpdatePackageTest, TheStatementIsReadStrictly) {
    // 64 bytes become 88 characters of base64. The bytes are not a real signature: parsing looks
    // at the form alone and is given no key.
    const QByteArray signature = QByteArray(64, 's').toBase64();
    const QByteArray good = "sorvel-update-v1\nidentifier company.dumo.sorvel\nbuild 7\npayload-sha256 " + QByteArray(64, 'a') +
                            "\nmanifest-sha256 " + QByteArray(64, 'b') + "\n" + signature + "\n";
    ASSERT_TRUE(UpdateStatement::parse(good));
    // The signed text is all that stands before the signature line. Cutting 88 characters and the
    // final newline leaves the newline after the manifest hash as the last signed byte.
    EXPECT_EQ(UpdateStatement::parse(good)->signedText, good.left(good.size() - signature.size() - 1));
    // Each entry breaks one rule: digits only in the build, no sign, a known first line, bare
    // newlines, lowercase hex, nothing after the signature, and a newline at the end. The copies
    // are needed because replace() changes its object in place.
    const QList<QByteArray> bad{
        QByteArray(good).replace("build 7", "build 7a"),
        QByteArray(good).replace("build 7", "build -7"),
        QByteArray(good).replace("sorvel-update-v1", "sorvel-update-v2"),
        QByteArray(good).replace("\n", "\r\n"),
        QByteArray(good).replace(QByteArray(64, 'a'), QByteArray(64, 'A')),
        good + "extra\n",
        good.left(good.size() - 1),
    };
    for (const QByteArray& text : bad) EXPECT_FALSE(UpdateStatement::parse(text)) << text.toStdString();
}

TEST(UpdateSystem, AMinimumIsComparedPieceByPiece) {
    struct Case {
        const char* system;
        const char* minimum;
        bool satisfied;
    };
    // Pieces are compared from the left and the first difference decides: 15.3.9 is below 15.4
    // because 3 is less than 4, whatever follows. Missing pieces do no harm, so 15.0.0 meets 15.
    // An empty piece is tolerated, as in 15..4, while 3.x is not met by 2.36.
    for (const Case& item : {Case{"2.36", "2", true}, Case{"2.36", "2.36", true}, Case{"2.36", "2.37", false},
                             Case{"15.3.9", "15.4", false}, Case{"15.0.0", "15", true}, Case{"15.4", "15..4", true},
                             Case{"2.36", "3.x", false}, Case{"2.36", "99.0", false}})
        EXPECT_EQ(UpdateImage::satisfies(QString::fromLatin1(item.system), QString::fromLatin1(item.minimum)), item.satisfied)
            << item.system << " vs " << item.minimum;
    // This one depends on the machine: the tests need a system that reports at least 2.28.
    EXPECT_TRUE(UpdateImage::satisfies(UpdateImage::systemVersion(), QStringLiteral("2.28")));
}
