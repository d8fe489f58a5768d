/*
 * Checks text folding and the search over notes built on it, from the query to the hits and their
 * snippets. Nodes are made by hand and their texts come from FakeNotes, whose reader is passed to
 * the search and logs each path it is asked for. A test can therefore check both what was found
 * and which notes were opened. The last test works with real files, because the size limit is
 * compared with the size on disk.
 */
#include "SorvelVault/VaultSearch.h"
#include "SorvelVault/VaultTextFolding.h"
#include "VaultTestTree.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

using namespace sorvel::vault;
using sorvel::test::writeFile;

// The name is what follows the last slash. Nothing is created on disk, so the size of such a note
// is unknown to the search.
VaultNode fileNode(const QString& path) {
    return VaultNode{path, path.mid(path.lastIndexOf('/') + 1), false, {}, {}};
}

// Texts by path, with a record of what was read.
struct FakeNotes {
    QMap<QString, QString> texts;
    QStringList reads;

    // The reader holds a pointer to this object, which must outlive the search. The path is logged
    // before the throw, so failed reads show up in the record too.
    VaultSearch::ReadText reader() {
        return [this](const QString& path) {
            reads.append(path);
            if (!texts.contains(path)) throw std::runtime_error("unreadable");
            return texts.value(path);
        };
    }
};

TEST(VaultTextFoldingTest, FoldsCaseAndDiacriticsWithoutALocale) {
    const std::pair<QString, QString> cases[] = {
        {"ЁЛКА", "елка"},      {"Ёлка", "елка"},         {"café", "cafe"},
        {"Straße", "strasse"}, {"İstanbul", "istanbul"}, {QString("e") + QChar(0x0301) + "t", "et"},
        {"Йогурт", "иогурт"},  {"ÅNGSTRÖM", "angstrom"},
    };
    for (const auto& [text, folded] : cases)
        EXPECT_EQ(VaultTextFolding::folded(text), folded) << text.toStdString();

    // Every folded unit points back at the character it came from.
    const VaultTextFolding folding = VaultTextFolding::fold(QString("aß") + "e" + QChar(0x0301) + "😀");
    // ß becomes two letters and the combining accent disappears, so folded text can be longer or
    // shorter than its source.
    EXPECT_EQ(folding.text, QString("asse") + QString::fromUtf8("😀"));
    // In UTF-16 units the source is a=0, ß=1, e=2, accent=3 and the emoji at 4 and 5. Both letters
    // of "ss" point at 1, nothing points at the dropped accent, and both halves of the surrogate
    // pair point at 4.
    EXPECT_EQ(folding.origin, (std::vector<int>{0, 1, 1, 2, 4, 4}));
}

TEST(VaultSearchTest, MatchesAcrossCaseAndDiacriticsOneHitPerLine) {
    FakeNotes notes;
    notes.texts["/n/Ёлка.md"] = "ЁЛКА во дворе\nещё елка, и ёлка, и ЕЛКА\nничего\nЙогурт";
    notes.texts["/n/Кафе.txt"] = "Встреча в café\r\nвторая\r\ncafe снова";
    const QList<VaultNode> nodes = {fileNode("/n/Ёлка.md"), fileNode("/n/Кафе.txt")};

    const QList<VaultSearchHit> elka = VaultSearch::search("  Ёлка ", nodes, 100, 2'000'000, notes.reader());
    ASSERT_EQ(elka.size(), 2);
    EXPECT_EQ(elka[0], (VaultSearchHit{"/n/Ёлка.md", "Ёлка", 1, "ЁЛКА во дворе"}));
    EXPECT_EQ(elka[1].lineNumber, 2);
    EXPECT_EQ(elka[1].id(), "/n/Ёлка.md#2");

    // CR LF: each break ends a line of its own, so the second visible line is line 3.
    const QList<VaultSearchHit> cafe = VaultSearch::search("cafe", nodes, 100, 2'000'000, notes.reader());
    ASSERT_EQ(cafe.size(), 2);
    EXPECT_EQ(cafe[0], (VaultSearchHit{"/n/Кафе.txt", "Кафе", 1, "Встреча в café"}));
    EXPECT_EQ(cafe[1].lineNumber, 5);
    EXPECT_EQ(VaultSearch::search("йог", nodes, 100, 2'000'000, notes.reader()).first().lineNumber, 4);
}

TEST(VaultSearchTest, QueriesThatFindNothing) {
    FakeNotes notes;
    notes.texts["/n/a.md"] = "а б в\nab";
    const QList<VaultNode> nodes = {fileNode("/n/a.md")};
    for (const QString& query : QStringList{"", "a", "  a  ", "\n", QString("e") + QChar(0x0301), "б\nв"})
        EXPECT_TRUE(VaultSearch::search(query, nodes, 100, 2'000'000, notes.reader()).isEmpty())
            << query.toStdString();
    EXPECT_EQ(VaultSearch::search("ab", nodes, 100, 2'000'000, notes.reader()).size(), 1);
}

TEST(VaultSearchTest, Snippets) {
    const QString before(100, QChar('a'));
    const QString after(100, QChar('b'));
    const QString line = before + "ЦЕЛЬ" + after;
    const QString ellipsis(QChar(0x2026));
    // Offsets are UTF-16 units with the end exclusive, while the context around a match is counted
    // in visible characters.
    struct Case {
        QString line;
        qsizetype start;
        qsizetype end;
        QString expected;
    };
    // A line of 120 characters is shown whole; a longer one keeps up to 60 on each side of the
    // match, with an ellipsis only where text was cut. In the fifth case the window starts at 160
    // - 60 = 100, which is the space; it is trimmed away and 59 letters remain.
    const Case cases[] = {
        {"  \tкороткая строка\t ", 3, 6, "короткая строка"},
        {QString(120, QChar('x')), 0, 2, QString(120, QChar('x'))},
        {line, 100, 104, ellipsis + QString(60, QChar('a')) + "ЦЕЛЬ" + QString(60, QChar('b')) + ellipsis},
        {"ЦЕЛЬ" + after + after, 0, 4, "ЦЕЛЬ" + QString(60, QChar('b')) + ellipsis},
        {before + " " + QString(59, QChar('c')) + "ЦЕЛЬ", 160, 164,
         ellipsis + QString(59, QChar('c')) + "ЦЕЛЬ"},
        // Characters are clusters: a decomposed é counts once.
        {QString("é").normalized(QString::NormalizationForm_D).repeated(100) + "ЦЕЛЬ" + after, 200, 204,
         ellipsis + QString("é").normalized(QString::NormalizationForm_D).repeated(60) + "ЦЕЛЬ" +
             QString(60, QChar('b')) + ellipsis},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VaultSearch::snippet(c.line, c.start, c.end), c.expected) << c.line.left(20).toStdString();

    // Through the search, the first of three matches is the centre.
    FakeNotes notes;
    notes.texts["/n/long.md"] = before + "цель" + after + "цель" + after + "цель";
    const QList<VaultSearchHit> hits =
        VaultSearch::search("ЦЕЛЬ", {fileNode("/n/long.md")}, 100, 2'000'000, notes.reader());
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].snippet,
              ellipsis + QString(60, QChar('a')) + "цель" + QString(60, QChar('b')) + ellipsis);
}

TEST(VaultSearchTest, LimitsDecideWhatIsRead) {
    FakeNotes notes;
    notes.texts["/n/eight.md"] = QString("совпадение\n").repeated(8);
    notes.texts["/n/other.md"] = "совпадение";
    // The folder carries a note's extension but has only a child to search, and broken.md has no
    // text, so its reader throws.
    const QList<VaultNode> nodes = {
        VaultNode{"/n/Папка.md", "Папка.md", true, {fileNode("/n/eight.md")}, {}},
        fileNode("/n/broken.md"),
        fileNode("/n/other.md"),
    };

    // These notes are not on disk, so their size is unknown and a limit of 0 lets them be read.
    EXPECT_TRUE(VaultSearch::search("совпадение", nodes, 0, 0, notes.reader()).isEmpty());
    EXPECT_TRUE(notes.reads.isEmpty());

    // The first note alone has eight matching lines. The search stops inside it at the fifth and
    // opens no further note.
    const QList<VaultSearchHit> five = VaultSearch::search("совпадение", nodes, 5, 0, notes.reader());
    ASSERT_EQ(five.size(), 5);
    EXPECT_EQ(five.last().lineNumber, 5);
    EXPECT_EQ(notes.reads, QStringList({"/n/eight.md"}));

    // An unreadable note is passed over; the folder named like a note is never read.
    notes.reads.clear();
    const QList<VaultSearchHit> all = VaultSearch::search("совпадение", nodes, 100, 0, notes.reader());
    // Eight lines from the first note and one from the last; the failure between them costs no
    // hits.
    EXPECT_EQ(all.size(), 9);
    EXPECT_EQ(notes.reads, QStringList({"/n/eight.md", "/n/broken.md", "/n/other.md"}));
}

class VaultSearchFileTest : public sorvel::test::HomeTest {};

TEST_F(VaultSearchFileTest, SizeIsAskedBeforeAnyRead) {
    const QString exact = home.path() + "/exact.md";
    const QString over = home.path() + "/over.md";
    writeFile(exact, "найди меня");
    writeFile(over, "найди меня!");
    // The limit is inclusive: in UTF-8 the first text takes 19 bytes and is read, the second takes
    // 20 and is not.
    const qint64 limit = QFileInfo(exact).size();
    FakeNotes notes;
    notes.texts[exact] = "найди меня";
    // The reader could supply this text, so its absence from the record shows that the size alone
    // kept the note closed.
    notes.texts[over] = "найди меня!";
    const QList<VaultSearchHit> hits =
        VaultSearch::search("найди", {fileNode(exact), fileNode(over)}, 100, limit, notes.reader());
    EXPECT_EQ(hits.size(), 1);
    EXPECT_EQ(notes.reads, QStringList({exact}));

    // A note whose size cannot be known is read only when the limit is not negative.
    notes.reads.clear();
    VaultSearch::search("найди", {fileNode(home.path() + "/gone.md")}, 100, -1, notes.reader());
    EXPECT_TRUE(notes.reads.isEmpty());
    VaultSearch::search("найди", {fileNode(home.path() + "/gone.md")}, 100, 0, notes.reader());
    EXPECT_EQ(notes.reads, QStringList({home.path() + "/gone.md"}));

    // Without a reader of its own the search reads notes strictly as UTF-8.
    EXPECT_EQ(VaultSearch::search("найди", {fileNode(exact)}).size(), 1);
}

} // namespace
