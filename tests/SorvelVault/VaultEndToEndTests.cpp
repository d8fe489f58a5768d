/*
 * Takes one real notes folder under the test's HOME through creating, renaming, moving, searching,
 * trashing and restoring, each step building on the files left by the one before. After a change,
 * expectTree waits until the watcher has reported it, then loads the tree afresh from disk and
 * compares its outline. A change must be followed by that call before the next checked step, or
 * its late report could satisfy the wait of a later one.
 */
#include "SorvelVault/VaultDirectoryWatcher.h"
#include "SorvelVault/VaultFileService.h"
#include "SorvelVault/VaultLocationStore.h"
#include "SorvelVault/VaultSearch.h"
#include "SorvelVault/VaultTreeBuilder.h"
#include "VaultTestTree.h"
#include "support/EventLoop.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using namespace sorvel::vault;
using sorvel::platform::TrashEntry;
using sorvel::test::outline;
using sorvel::test::readFile;

// The notes folder as the notes screen will use it: the live root, the service, the watcher.
class VaultEndToEndTest : public sorvel::test::HomeTest {
protected:
    void SetUp() override {
        root = VaultLocationStore::live().rootURL();
        // Stops before anything is created if the live location is not inside the test's HOME, so
        // the test cannot touch a user's real notes.
        ASSERT_EQ(root, home.path() + "/Documents/SORVEL");
        QDir().mkpath(root);
        // The callback only counts, and the counter is atomic so that it may run on any thread.
        watcher.start(root, [this] { ++calls; });
    }

    // Each step is seen by the watcher, and the tree is then what it should be.
    void expectTree(const QString& expected) {
        EXPECT_TRUE(sorvel::test::waitUntil([&] { return calls.load() > seen; }, 5s)) << "no watcher call";
        // Takes the current count rather than adding one, so several calls for one step are used
        // up together: with 3 seen and 5 counted, the next wait needs a sixth.
        seen = calls.load();
        EXPECT_EQ(outline(VaultTreeBuilder::load(root)), expected);
    }

    // Gives each hit as path relative to the root, line number and snippet, such as
    // "Проекты/План.md:1 1. Ёлка на площади".
    QStringList searchLines(const QString& query) {
        QStringList lines;
        for (const VaultSearchHit& hit : VaultSearch::search(query, VaultTreeBuilder::load(root)))
            lines.append(QDir(root).relativeFilePath(hit.url) + ":" + QString::number(hit.lineNumber) + " " +
                         hit.snippet);
        return lines;
    }

    // Reads back where a trashed item came from. The info file holds the path percent-encoded
    // after "Path="; the result is empty when no line has it.
    static QByteArray infoPath(const TrashEntry& entry) {
        for (const QByteArray& line : readFile(entry.infoPath).split('\n'))
            if (line.startsWith("Path=")) return QByteArray::fromPercentEncoding(line.mid(5));
        return {};
    }

    // An empty string means that the operation went through. Exceptions of another type are not
    // caught and fail the test.
    template <typename Operation>
    static QString refusal(Operation operation) {
        try {
            operation();
        } catch (const VaultFileError& error) {
            return error.errorDescription();
        }
        return {};
    }

    QString root;
    VaultFileService service;
    VaultDirectoryWatcher watcher{0.4};
    std::atomic<int> calls{0};
    int seen = 0;
};

TEST_F(VaultEndToEndTest, NotesThroughTheServiceWatchedAndSearched) {
    const QString meeting = service.createNote(root, "Встреча: итоги", "Обсудили ЁЛКУ\r\nи кафе «Café»\r\n");
    EXPECT_EQ(meeting, root + "/Встреча итоги.md");
    expectTree("Встреча итоги.md");

    const QString projects = service.createFolder(root, "Проекты");
    // The .txt is taken off and .md put on, which the outline below shows; folders come before
    // notes in it.
    const QString plan = service.createNote(projects, "План.txt", "1. Ёлка на площади\n2. Кофе\n");
    expectTree("Проекты{План.md} Встреча итоги.md");
    // Matches both Ёлка and ЁЛКУ: the search ignores case and treats ё as е.
    EXPECT_EQ(searchLines("елк"),
              QStringList({"Проекты/План.md:1 1. Ёлка на площади", "Встреча итоги.md:1 Обсудили ЁЛКУ"}));
    // The accent in Café is ignored as well. The hit is numbered 3 although one line of text
    // precedes it, since the \r\n between them counts as two breaks.
    EXPECT_EQ(searchLines("CAFE"), QStringList({"Встреча итоги.md:3 и кафе «Café»"}));

    // A file keeps its own extension whatever is typed, so .txt gives .md here.
    const QString renamed = service.rename(meeting, "Итоги.txt");
    EXPECT_EQ(renamed, root + "/Итоги.md");
    expectTree("Проекты{План.md} Итоги.md");
    const QString other = service.createNote(root, "Другое", "");
    expectTree("Проекты{План.md} Другое.md Итоги.md");
    EXPECT_EQ(refusal([&] { service.rename(other, "Итоги"); }), "«Итоги.md» уже существует в этой папке.");
    EXPECT_EQ(refusal([&] { service.rename(other, " . "); }), "Имя « . » использовать нельзя.");

    const QString archive = service.createFolder(projects, "Архив");
    expectTree("Проекты{Архив{} План.md} Другое.md Итоги.md");
    EXPECT_EQ(refusal([&] { service.move(projects, archive); }),
              "Нельзя перенести элемент в " + archive + ".");
    const QString moved = service.move(renamed, archive);
    EXPECT_EQ(moved, archive + "/Итоги.md");
    expectTree("Проекты{Архив{Итоги.md} План.md} Другое.md");
    // The same name is free in another folder. This second note sets up the refused move below and
    // the clash of names in the trash.
    service.createNote(root, "Итоги", "ещё одни");
    expectTree("Проекты{Архив{Итоги.md} План.md} Другое.md Итоги.md");
    EXPECT_EQ(refusal([&] { service.move(root + "/Итоги.md", archive); }),
              "«Итоги.md» уже существует в этой папке.");

    // Two same-named notes and a folder into the trash, then back.
    const TrashEntry firstNote = service.trash(root + "/Итоги.md");
    expectTree("Проекты{Архив{Итоги.md} План.md} Другое.md");
    const TrashEntry secondNote = service.trash(moved);
    expectTree("Проекты{Архив{} План.md} Другое.md");
    const TrashEntry folder = service.trash(projects);
    expectTree("Другое.md");
    EXPECT_EQ(QFileInfo(firstNote.trashedPath).fileName(), "Итоги.md");
    // The second entry of the same name gets a number in the trash, while its info file still
    // holds the original path.
    EXPECT_EQ(QFileInfo(secondNote.trashedPath).fileName(), "Итоги.2.md");
    EXPECT_EQ(infoPath(firstNote), (root + "/Итоги.md").toUtf8());
    EXPECT_EQ(infoPath(secondNote), moved.toUtf8());
    EXPECT_EQ(infoPath(folder), projects.toUtf8());
    // Both notes that matched at the start are in the trash by now, and the search does not reach
    // there.
    EXPECT_TRUE(searchLines("елк").isEmpty());

    sorvel::platform::Trash::restore(folder);
    expectTree("Проекты{Архив{} План.md} Другое.md");
    // The folder has to be back first, because this note's original place is inside it.
    sorvel::platform::Trash::restore(secondNote);
    expectTree("Проекты{Архив{Итоги.md} План.md} Другое.md");
    // Restored entries lose their info file; the one still in the trash keeps it.
    EXPECT_FALSE(QFile::exists(folder.infoPath));
    EXPECT_FALSE(QFile::exists(secondNote.infoPath));
    EXPECT_TRUE(QFile::exists(firstNote.infoPath));
    EXPECT_EQ(searchLines("площади"), QStringList({"Проекты/План.md:1 1. Ёлка на площади"}));
    EXPECT_EQ(readFile(plan), "1. Ёлка на площади\n2. Кофе\n");
}

} // namespace
