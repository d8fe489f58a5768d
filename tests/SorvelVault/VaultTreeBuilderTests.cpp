/*
 * Checks how a folder on disk becomes a tree of VaultNode values, and how such a tree is
 * flattened, searched by path and filtered. The loading tests build real folders under a temporary
 * root and compare the result with the one-line form from outline(), which shows names, order and
 * nesting together. The node and filter tests use trees made in memory and need no disk.
 */
#include "Platform/Files/FileError.h"
#include "SorvelVault/VaultTreeBuilder.h"
#include "VaultTestTree.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace sorvel::vault;
using sorvel::test::outline;
using sorvel::test::writeFile;

class VaultTreeBuilderTest : public sorvel::test::HomeTest {
protected:
    void SetUp() override {
        root = home.path() + "/SORVEL";
        QDir().mkpath(root);
    }
    // The relative path may name folders that do not exist yet, since writeFile creates them;
    // several tests rely on that.
    void note(const QString& relative, const QByteArray& text = "") {
        writeFile(root + "/" + relative, text);
    }
    void folder(const QString& relative) { QDir().mkpath(root + "/" + relative); }

    QString root;
};

// A missing root is an ordinary empty vault, while a root that is a file is an error the caller
// must handle.
TEST_F(VaultTreeBuilderTest, MissingRootIsEmptyAndAFileRootThrows) {
    EXPECT_TRUE(VaultTreeBuilder::load(home.path() + "/нет").isEmpty());
    note("file.md");
    EXPECT_THROW(VaultTreeBuilder::load(root + "/file.md"), sorvel::platform::FileError);
}

TEST_F(VaultTreeBuilderTest, NotesAndFoldersInFileBrowserOrder) {
    // Extensions are matched without regard to case, so a.MD is a note. The .rtf file, the name
    // without an extension and the hidden file must stay out of the tree.
    for (const char* name :
         {"a.MD", "b.markdown", "c.txt", "d.rtf", "e", ".f.md", "Заметка 10.md", "заметка 2.md"})
        note(name);
    folder("old.md");
    folder("Альфа");
    folder("Пустая");
    note("Только rtf/x.rtf");
    folder(".git/objects");

    const QList<VaultNode> tree = VaultTreeBuilder::load(root);
    // Folders come before notes, case is ignored, and numbers are ordered by value, so 2 precedes
    // 10. A folder stays listed even when nothing in it is a note, but a hidden one does not.
    EXPECT_EQ(outline(tree),
              "old.md{} Альфа{} Пустая{} Только rtf{} a.MD b.markdown c.txt заметка 2.md Заметка 10.md");
    for (const VaultNode& node : tree) {
        EXPECT_EQ(node.url, root + "/" + node.name);
        EXPECT_TRUE(node.modifiedAt.has_value());
        // Every folder in this tree is without entries, and a file never counts as empty, so the
        // two flags must agree.
        EXPECT_EQ(node.isEmpty(), node.isDirectory);
    }
}

TEST_F(VaultTreeBuilderTest, DepthLimit) {
    QString path;
    for (int level = 1; level <= 13; ++level) {
        // The path grows by one folder per turn, from /d1 to /d1/d2 and on, and each level gets a
        // note of its own.
        path += QString("/d%1").arg(level);
        note(path.mid(1) + "/n.md");
    }
    // Following the first node is enough, because folders are sorted ahead of notes and each level
    // has one folder.
    const auto deepest = [](QList<VaultNode> nodes) {
        int depth = 0;
        while (!nodes.isEmpty() && nodes.first().isDirectory) {
            ++depth;
            nodes = nodes.first().children;
        }
        return depth;
    };
    const QList<VaultNode> twelve = VaultTreeBuilder::load(root, 12);
    EXPECT_EQ(deepest(twelve), 12);
    const QList<VaultNode> flat = twelve.first().flattened();
    // Flattening lists a folder, then its entries in order. The note directly in d1 comes after
    // the whole d2 branch and so ends the list.
    EXPECT_EQ(flat.last().name, "n.md");
    EXPECT_EQ(flat.last().url, root + "/d1/n.md");
    // Twelve folders plus the notes of d1 to d11 make 23; d12 itself is listed, but its note and
    // d13 are not.
    EXPECT_EQ(flat.size(), 12 + 11) << "the twelfth folder shows no entries";

    // A limit below 1 acts like 1: the top level is still listed, with its folders left empty.
    for (const int limit : {1, 0, -3}) {
        const QList<VaultNode> top = VaultTreeBuilder::load(root, limit);
        EXPECT_EQ(outline(top), "d1{}") << limit;
    }
}

TEST_F(VaultTreeBuilderTest, LinksAreNeverWalkedInto) {
    note("Проект/a.md", "a");
    // This link points back at the root, so a walk that followed it would go round in a loop.
    ASSERT_TRUE(QFile::link(root, root + "/Проект/петля"));
    ASSERT_TRUE(QFile::link(root + "/Проект", root + "/Ярлык папки"));
    ASSERT_TRUE(QFile::link(root + "/Проект/a.md", root + "/ссылка.md"));

    const QList<VaultNode> tree = VaultTreeBuilder::load(root);
    // A link to a note shows under its target's name and location; links to folders are no notes.
    EXPECT_EQ(outline(tree), "Проект{a.md} a.md");
    EXPECT_EQ(tree.last().url, root + "/Проект/a.md");
    EXPECT_FALSE(tree.last().isDirectory);

    // The root itself may be reached through a link: locations are resolved.
    ASSERT_TRUE(QFile::link(root, home.path() + "/через-ссылку"));
    EXPECT_EQ(VaultTreeBuilder::load(home.path() + "/через-ссылку/./Проект/..").first().url,
              root + "/Проект");
    // Normalizing also works for a path that does not exist: the missing folder is cancelled by
    // the "..", and the link before it is still resolved.
    EXPECT_EQ(vaultNormalized(home.path() + "/через-ссылку/нет/../x.md"), root + "/x.md");
}

TEST_F(VaultTreeBuilderTest, UnreadableFolderHasNoEntriesAndTheRestLoads) {
    // Root bypasses permission bits, so the folder would be listed and the expectation below could
    // not hold.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: a folder without read permission is still readable";
    note("Закрытая/тайна.md");
    note("Открытая/явная.md");
    QFile::setPermissions(root + "/Закрытая", QFileDevice::WriteOwner);
    const QString tree = outline(VaultTreeBuilder::load(root));
    // Full owner access is put back before the check, as a recursive removal could not list or
    // empty the folder without it.
    QFile::setPermissions(root + "/Закрытая",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(tree, "Закрытая{} Открытая{явная.md}");
}

TEST(VaultNodeTest, DerivedValues) {
    const VaultNode g{"/r/F/G/g.md", "g.md", false, {}, {}};
    const VaultNode f{"/r/F/f.txt", "f.txt", false, {}, {}};
    const VaultNode inner{"/r/F/G", "G", true, {g}, {}};
    const VaultNode top{"/r/F", "F", true, {inner, f}, {}};

    QStringList order;
    for (const VaultNode& node : top.flattened())
        order.append(node.name);
    EXPECT_EQ(order, QStringList({"F", "G", "g.md", "f.txt"}));
    EXPECT_TRUE(top.contains("/r/F/G/g.md"));
    EXPECT_TRUE(top.contains("/r/F"));
    // Paths are compared as plain strings, so a trailing slash already makes a different path.
    EXPECT_FALSE(top.contains("/r/F/G/g.md/"));
    // Only the last extension is cut, and only from files: a folder keeps its dots.
    EXPECT_EQ((VaultNode{"/r/a.b.md", "a.b.md", false, {}, {}}.displayName()), "a.b");
    EXPECT_EQ((VaultNode{"/r/x.y", "x.y", true, {}, {}}.displayName()), "x.y");
    EXPECT_EQ((VaultNode{"/r/README", "README", false, {}, {}}.displayName()), "README");
    EXPECT_FALSE(f.isEmpty());
}

TEST(VaultNodeTest, Filtered) {
    const auto file = [](const QString& name) { return VaultNode{"/r/" + name, name, false, {}, {}}; };
    const auto dir = [](const QString& name, QList<VaultNode> children) {
        return VaultNode{"/r/" + name, name, true, std::move(children), {}};
    };
    const QList<VaultNode> tree = {
        dir("Планирование", {file("Бюджет.md"), file("Люди.md")}),
        dir("Работа", {file("ПЛАН Q3.md"), file("Отчёт.md"), dir("Пусто", {file("x.md")})}),
        file("Планы.md"),
        file("План.md.txt"),
        file("Планёрка.md"),
        file("Дом.md"),
    };
    // A query of nothing but white space means no filter, and the tree comes back equal, with its
    // empty branches.
    EXPECT_EQ(VaultTreeBuilder::filtered(tree, " \n "), tree);
    // A folder whose own name matches keeps all its entries, matching or not. Any other folder
    // stays only for the matches inside it, so "Работа" loses "Отчёт.md" and the subfolder.
    EXPECT_EQ(outline(VaultTreeBuilder::filtered(tree, "  план ")),
              "Планирование{Бюджет.md Люди.md} Работа{ПЛАН Q3.md} Планы.md План.md.txt Планёрка.md");
    // Diacritics count here: ё is not е.
    EXPECT_EQ(outline(VaultTreeBuilder::filtered(tree, "планер")), "");
    // Only the display name of a file is matched, not its extension.
    EXPECT_EQ(outline(VaultTreeBuilder::filtered(tree, ".md")), "План.md.txt");
}

} // namespace
