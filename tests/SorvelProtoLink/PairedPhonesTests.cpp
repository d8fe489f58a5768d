// The paired phones' list on disk: what stands in its place, what its mark tells, the older form
// it is still read in, and the modes it is kept at.

#include "../SorvelProto/JournalFiles.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Link/PairedPhones.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/TestHome.h"
#include "support/Watchdog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace sorvel::proto {
namespace {

using namespace std::chrono_literals;

const QString code = QStringLiteral("234567");
const QHostAddress phone(QStringLiteral("10.77.0.2"));

class PairedPhonesTest : public test::HomeTest {
protected:
    static QByteArray stored() { return test::readBytes(PairedPhones::path()); }
    static QJsonObject storedList() { return QJsonDocument::fromJson(stored()).object(); }
    static mode_t mode(const QString& path) {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 0777;
    }
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The list as it is loaded at a start.
    static PairedPhones loaded(const QString& withCode = code) {
        PairedPhones phones;
        phones.load(withCode);
        return phones;
    }
    static QStringList journal() { return test::withoutTimes(test::readLines(Trace::filePath())); }
};

// Fault mended: a named pipe in its place froze the window at launch, and a link to /dev/zero
// was read until the memory ran out.
TEST_F(PairedPhonesTest, AnythingButARegularFileOfItsSizeInItsPlaceIsPassedOverAtOnce) {
    const QString path = PairedPhones::path();
    const QString elsewhere = home.path() + QStringLiteral("/paired-elsewhere.json");
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a named pipe", [&] {
             QDir().mkpath(QFileInfo(path).path());
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         }},
        {"a link to /dev/zero", [&] {
             QDir().mkpath(QFileInfo(path).path());
             ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
         }},
        {"a link to a list of this code", [&] {
             PairedPhones phones;
             phones.load(code);
             phones.remember(phone);
             ASSERT_TRUE(QFile::rename(path, elsewhere));
             ASSERT_TRUE(QFile::link(elsewhere, path));
         }},
        {"a file larger than any list", [&] { write(path, QByteArray(PairedPhones::largestFile + 1, ' ')); }},
    };
    for (const Case& c : cases) {
        QFile::remove(path);
        c.plant();
        const qsizetype before = journal().filter(QStringLiteral("связка: список сопряжённых телефонов не прочитан")).size();
        {
            const test::Watchdog watchdog(30s, "loading the paired phones");
            EXPECT_TRUE(loaded().addresses().isEmpty()) << c.what;
        }
        EXPECT_EQ(journal().filter(QStringLiteral("связка: список сопряжённых телефонов не прочитан")).size(), before + 1)
            << c.what;
        // The next pairing puts a list of its own in the place.
        PairedPhones phones = loaded();
        phones.remember(phone);
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink()) << c.what;
        EXPECT_TRUE(loaded().contains(phone)) << c.what;
    }
}

// Fault mended: the mark was a digest of the code alone, so trying each of the 262,144 codes
// against it found the code from the file in half a second.
TEST_F(PairedPhonesTest, TheMarkIsRandomWithEachCodeAndAListOfTheOlderFormIsTakenInAndWrittenAnew) {
    PairedPhones first = loaded();
    first.remember(phone);
    const QByteArray once = stored();
    EXPECT_TRUE(loaded().contains(phone)) << "a start keeps the pairing";

    // Another computer, or this one afresh, with the same code and the same phone: the file
    // differs, so nothing in it follows from the code.
    QFile::remove(PairedPhones::path());
    QFile::remove(UserDefaults::standard()->fileName());
    PairedPhones afresh = loaded();
    afresh.remember(phone);
    EXPECT_NE(stored(), once);
    EXPECT_FALSE(storedList().contains(QStringLiteral("code")));

    // A new code: nobody is paired, and the mark is new again.
    const QString markBefore = storedList().value(QStringLiteral("mark")).toString();
    afresh.forget();
    EXPECT_NE(storedList().value(QStringLiteral("mark")).toString(), markBefore);
    EXPECT_TRUE(loaded().addresses().isEmpty());

    // The older form, marked by a digest of the code: its phones stay paired across the upgrade,
    // and the digest leaves the disk at once.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash("sorvel-link-paired:" + code.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QByteArray older = "{\"code\":\"" + digest.toLatin1() + "\",\"addresses\":[\"10.77.0.5\"]}";
    write(PairedPhones::path(), older);
    EXPECT_TRUE(loaded(QStringLiteral("345678")).addresses().isEmpty()) << "another code's list";
    write(PairedPhones::path(), older);
    EXPECT_TRUE(loaded().contains(QHostAddress(QStringLiteral("10.77.0.5"))));
    EXPECT_FALSE(stored().contains(digest.toLatin1())) << stored().toStdString();
    EXPECT_TRUE(loaded().contains(QHostAddress(QStringLiteral("10.77.0.5")))) << "and the next start reads it anew";
}

// Fault mended: a list or folder opened to others between starts stayed so until the list changed.
TEST_F(PairedPhonesTest, TheListAndItsFolderAreTheUsersAloneAgainAtEachLoad) {
    PairedPhones phones = loaded();
    phones.remember(phone);
    const QString folder = QFileInfo(PairedPhones::path()).path();
    EXPECT_EQ(mode(PairedPhones::path()), 0600u);
    EXPECT_EQ(mode(folder), 0700u);
    ASSERT_EQ(::chmod(QFile::encodeName(PairedPhones::path()).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_TRUE(loaded().contains(phone));
    EXPECT_EQ(mode(PairedPhones::path()), 0600u);
    EXPECT_EQ(mode(folder), 0700u);
}

} // namespace
} // namespace sorvel::proto
