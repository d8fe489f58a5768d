/*
 * Exercises how the vault's root folder is looked up and stored, and how folder and file names are
 * built from free text. The location tests write a path through one store, or straight into the
 * settings suite, and read it back through a store made earlier. Titles are sanitised into names,
 * while ready-made folder components are checked and refused if they break the rules. Unique names
 * are then searched for among the files already in a folder.
 */
#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultFileError.h"
#include "SorvelVault/VaultFileName.h"
#include "SorvelVault/VaultFolder.h"
#include "SorvelVault/VaultLocationStore.h"
#include "VaultTestTree.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using namespace sorvel::vault;
using sorvel::test::writeFile;

class VaultLocationTest : public sorvel::test::HomeTest {};

TEST_F(VaultLocationTest, LiveStoreReadsTheSuiteAtEveryCall) {
    EXPECT_EQ(VaultLocationStore::suiteName(), "company.dumo.sorvel.vault");
    // The documents folder is the XDG one, localised here.
    writeFile(home.configHome() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n");
    const QString fallback = home.path() + "/Документы/SORVEL";
    EXPECT_EQ(VaultLocationStore::defaultRootURL(), fallback);

    // Both stores are made before anything is written, so a value set through one and seen by the
    // other must have been read at the call, not kept from creation.
    const VaultLocationStore store = VaultLocationStore::live();
    const VaultLocationStore other = VaultLocationStore::live();
    EXPECT_EQ(store.rootURL(), fallback);

    store.setRootURL(home.path() + "/Заметки");
    EXPECT_EQ(other.rootURL(), home.path() + "/Заметки");
    EXPECT_TRUE(QFile::exists(home.configHome() + "/company.dumo.sorvel.vault.json"));

    // Goes around setRootURL, so that raw text and values of other types can be put under the key.
    const auto stored = [&](const QVariant& value) {
        sorvel::UserDefaults::suite(VaultLocationStore::suiteName())
            ->setValue(VaultLocationStore::rootPathKey, value);
    };
    stored("~/Notes");
    EXPECT_EQ(store.rootURL(), home.path() + "/Notes");
    // Trimming comes before the tilde is expanded: "  ~  " becomes "~", which becomes the home
    // folder.
    stored("  ~  ");
    EXPECT_EQ(store.rootURL(), home.path());
    stored(" \t\n ");
    EXPECT_EQ(store.rootURL(), fallback);
    // A number is not taken as a path, so the default applies, just as it does for blank text.
    stored(42);
    EXPECT_EQ(store.rootURL(), fallback);

    // The entry stored above already reads as the default, so a real path has to go in first;
    // otherwise the check after the reset would pass even if the reset did nothing.
    store.setRootURL(home.path() + "/Заметки");
    store.resetToDefault();
    EXPECT_EQ(other.rootURL(), fallback);
    EXPECT_FALSE(QDir(fallback).exists()) << "the store neither checks nor creates the folder";
}

TEST(VaultLocationStoreTest, FixedStoreGoesBackToItsStart) {
    const VaultLocationStore store = VaultLocationStore::fixed("/notes/a");
    store.setRootURL("/notes/b");
    EXPECT_EQ(store.rootURL(), "/notes/b");
    store.resetToDefault();
    EXPECT_EQ(store.rootURL(), "/notes/a");
}

TEST(VaultFolderTest, LayoutsAndPaths) {
    const QDateTime lateEvening(QDate(2025, 1, 31), QTime(22, 30), Qt::UTC);
    EXPECT_EQ(VaultFolder::meetings(lateEvening, QTimeZone("UTC")).relativePath(), "Meetings/2025-01-31");
    // The day is that of the given zone: 22:30 UTC on 31 January is 01:30 on 1 February in Moscow,
    // at UTC+3.
    EXPECT_EQ(VaultFolder::meetings(lateEvening, QTimeZone("Europe/Moscow")).relativePath(),
              "Meetings/2025-02-01");
    // The year is padded to four digits, so 987 becomes 0987 and the folders still sort by date as
    // text.
    EXPECT_EQ(VaultFolder::meetings(QDateTime(QDate(987, 3, 4), QTime(12, 0), Qt::UTC), QTimeZone("UTC"))
                  .components(),
              QStringList({"Meetings", "0987-03-04"}));
    EXPECT_EQ(VaultFolder::imports("...").components(), QStringList({"Imports", "Документ"}));
    EXPECT_EQ(VaultFolder::imports(" Отчёт: март ").components(), QStringList({"Imports", "Отчёт март"}));
    EXPECT_EQ(VaultFolder({"Meetings", "2025-01-31"}).url("/home/a/SORVEL/"),
              "/home/a/SORVEL/Meetings/2025-01-31");
    EXPECT_EQ(VaultFolder().url("/home/a/SORVEL"), "/home/a/SORVEL");
}

TEST(VaultFolderTest, ComponentsThatWouldLeaveTheRootAreRefused) {
    const QString refused[] = {"", ".", "..", "a/b", "/", QString("a") + QChar(0) + "b", "a\nb", "a\x7f"};
    for (const QString& component : refused) {
        try {
            VaultFolder({"Imports", component});
            ADD_FAILURE() << "accepted " << component.toStdString();
        } catch (const VaultFileError& error) {
            EXPECT_EQ(error, VaultFileError::invalidName(component));
        }
    }
    // Only the exact names "." and ".." are special. Three dots, a leading dot and inner dots are
    // ordinary components here, although sanitize would strip the outer ones.
    EXPECT_NO_THROW(VaultFolder({"...", ".скрытая", "Отчёт 1.2"}));
}

TEST(VaultFileNameTest, Sanitize) {
    const QString nbsp(QChar(0x00A0));
    const QString zeroWidth(QChar(0x200B));
    // One visible letter made of two code points, taking three bytes in UTF-8: one for the "e" and
    // two for the accent.
    const QString decomposed = QString("e") + QChar(0x0301);
    struct Case {
        QString name;
        QString expected;
    };
    // Two limits meet here, 120 visible characters and 255 bytes. An accented pair repeated 85
    // times is 255 bytes and fits exactly; the emoji takes four bytes, so 63 make 252 and a 64th
    // would make 256. Trimming also follows the cut: 119 letters and ". b" are cut to 120
    // characters ending in a dot, which is then dropped.
    const Case cases[] = {
        {"  Итоги: встреча/план?  ", "Итоги встреча план"},
        {".скрытая.", "скрытая"},
        {"Строка\tс\nпереносом", "Строка с переносом"},
        {"...", "запас"},
        {"  ", "запас"},
        {"Ряд" + nbsp + nbsp + "пробелов", "Ряд пробелов"},
        {"Без" + zeroWidth + "шва", "Без шва"},
        {"a*b\"c<d>e|f\\g", "a b c d e f g"},
        {"Отчёт v1.2, (черновик) 'да'", "Отчёт v1.2, (черновик) 'да'"},
        {"Émoji 👩‍💻 ok", "Émoji 👩 💻 ok"}, // U+200D is a format character (Cf)
        {QString(200, QChar('a')), QString(120, QChar('a'))},
        {QString(119, QChar('a')) + ". b", QString(119, QChar('a'))},
        {decomposed.repeated(80), decomposed.repeated(80)},
        // 120 characters of three bytes each would not fit in a file name: 85 do.
        {decomposed.repeated(100), decomposed.repeated(85)},
        {decomposed.repeated(130), decomposed.repeated(85)},
        {QString::fromUtf8("😀").repeated(64), QString::fromUtf8("😀").repeated(63)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VaultFileName::sanitize(c.name, "запас"), c.expected) << c.name.toStdString();
    // The fallback comes back as given.
    EXPECT_EQ(VaultFileName::sanitize("..", " a/b "), " a/b ");
}

class VaultUniqueNameTest : public sorvel::test::HomeTest {};

TEST_F(VaultUniqueNameTest, FirstFreeCandidateThenARandomOne) {
    const QString folder = home.path();
    EXPECT_EQ(VaultFileName::uniqueFileName("Итоги", "md", folder), "Итоги.md");
    writeFile(folder + "/Итоги.md", "");
    EXPECT_EQ(VaultFileName::uniqueFileName("Итоги", "md", folder), "Итоги (2).md");
    // An empty extension adds no trailing dot, so folder-like names work too.
    EXPECT_EQ(VaultFileName::uniqueFileName("Папка", "", folder), "Папка");
    writeFile(folder + "/Папка", "");
    EXPECT_EQ(VaultFileName::uniqueFileName("Папка", "", folder), "Папка (2)");

    int checks = 0;
    // The callback reports every candidate as taken. The search still stops after 999 questions,
    // which matches the plain name plus (2) to (999), and falls back to eight hexadecimal digits.
    const QString name = VaultFileName::uniqueFileName("Итоги", "md", folder, 999, [&](const QString&) {
        ++checks;
        return true;
    });
    EXPECT_EQ(checks, 999);
    EXPECT_TRUE(QRegularExpression("^Итоги \\([0-9A-F]{8}\\)\\.md$").match(name).hasMatch())
        << name.toStdString();
}

} // namespace
