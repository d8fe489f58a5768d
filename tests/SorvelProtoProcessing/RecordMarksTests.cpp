// The marks and captions stores over their real files.
#include "JournalFiles.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Processing/RecordMarks.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using namespace sorvel;
using namespace sorvel::proto;
using test::readBytes;

// Gives each test a home with a data folder, collects the notices shown and serves `pending` as
// the library's unsaved marks. Every open() builds a new store over the same two files, so a
// second one shows what really reached the disk.
class RecordMarksTest : public test::HomeTest {
protected:
    // The folder must exist before write() puts a file in it.
    RecordMarksTest() {
        QDir().mkpath(folder());
        TransientNotice::setSink([this](const QString& text) { notices.append(text); });
    }
    // The sink is process-wide and refers to this fixture's list, so it must not outlive the test.
    ~RecordMarksTest() override { TransientNotice::setSink({}); }

    [[nodiscard]] QString folder() const { return home.path() + QStringLiteral("/data"); }
    [[nodiscard]] QString marksFile() const { return folder() + QStringLiteral("/proto-record-marks.json"); }
    // open() passes only the marks' path and no second one; the store itself keeps the captions
    // under this name in the same folder.
    [[nodiscard]] QString notesFile() const { return folder() + QStringLiteral("/proto-record-mark-notes.json"); }
    std::unique_ptr<RecordMarks> open() {
        // Pending marks are looked up at each call, so a test may change `pending` after opening.
        // An item without an entry gets an empty list.
        return std::make_unique<RecordMarks>(marksFile(), std::nullopt, [this](int item) { return pending[item]; });
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    [[nodiscard]] QStringList asideFiles() const {
        return QDir(folder()).entryList({QStringLiteral("*.broken-*.json")}, QDir::Files, QDir::Name);
    }

    std::map<int, QList<int>> pending;
    QStringList notices;
};

TEST_F(RecordMarksTest, AttachReplacesSortsAndWritesTheFileAsStored) {
    auto marks = open();
    // The repeated 30 is stored once and the list is sorted, whatever order it came in.
    marks->attachDurably({30, 5, 30}, 12);
    EXPECT_EQ(marks->seconds(12), (QList<int>{5, 30}));
    marks->attachDurably({7}, 100);
    marks->attachDurably({1}, 2);
    // Text order puts "100" before "12" and "12" before "2", though the records were attached as
    // 12, 100, 2.
    EXPECT_EQ(readBytes(marksFile()), QByteArray("{\n  \"100\": [\n    7\n  ],\n  \"12\": [\n    5,\n    30\n  ],\n"
                                                 "  \"2\": [\n    1\n  ]\n}"))
        << "keys sorted as text, pretty-printed";
    marks->attachDurably({7}, 12);
    EXPECT_EQ(marks->seconds(12), (QList<int>{7})) << "replaced, not merged";
    const int revision = marks->revision();
    const QByteArray before = readBytes(marksFile());
    // An empty list does not clear the record: the marks, the revision and the file's bytes all
    // stay as they were.
    marks->attachDurably({}, 12);
    EXPECT_EQ(marks->seconds(12), (QList<int>{7}));
    EXPECT_EQ(marks->revision(), revision);
    EXPECT_EQ(readBytes(marksFile()), before);
    EXPECT_EQ(open()->seconds(12), (QList<int>{7})) << "a fresh store reads the same";
}

TEST_F(RecordMarksTest, ReadsMergePendingMarksAndSelectSpans) {
    auto marks = open();
    marks->attachDurably({5, 30}, 12);
    pending[12] = {30, 45};
    // The stored 5 and 30 and the pending 30 and 45 are merged on reading, with the common 30
    // given once.
    EXPECT_EQ(marks->seconds(12), (QList<int>{5, 30, 45}));
    marks->attachDurably({10, 20}, 3);
    // The span takes its start and leaves out its end: from 10 to 20 holds 10 but not 20, while
    // from 10.5 to 30 holds only 20.
    EXPECT_EQ(marks->marks(3, 10, 20), (QList<int>{10}));
    EXPECT_EQ(marks->marks(3, 10.5, 30), (QList<int>{20}));
    EXPECT_TRUE(marks->seconds(99).isEmpty());
}

TEST_F(RecordMarksTest, CaptionsKeepTheirSpacesAndBlankOnesAreDropped) {
    auto marks = open();
    // Blankness is judged without the spaces, but a caption that is kept is stored with them.
    marks->attachNotesDurably({{5, QStringLiteral("  \n ")}, {30, QStringLiteral(" важно ")}}, 12);
    EXPECT_EQ(marks->notes(12), (RecordMarks::Notes{{30, QStringLiteral(" важно ")}}));
    const QJsonObject stored = QJsonDocument::fromJson(readBytes(notesFile())).object();
    EXPECT_EQ(stored.value(QStringLiteral("12")).toObject().value(QStringLiteral("30")).toString(),
              QStringLiteral(" важно "));
    const QByteArray before = readBytes(notesFile());
    // The record's earlier caption survives too, so blank captions cannot be used to erase one.
    marks->attachNotesDurably({{1, QStringLiteral(" ")}}, 12);
    EXPECT_EQ(readBytes(notesFile()), before) << "only blank captions write nothing";
    EXPECT_EQ(open()->notes(12), marks->notes(12));
}

TEST_F(RecordMarksTest, StoredKeysMayCarryASignAndOthersAreSkipped) {
    // "+7" reads as the whole number 7, while "abc" and "1.5" are no whole numbers and their
    // entries are passed over. Such keys don't make the file a damaged one, so nothing is set
    // aside.
    write(marksFile(), R"({"12": [5, 30], "abc": [1], "+7": [2], "1.5": [3]})");
    auto marks = open();
    EXPECT_EQ(marks->seconds(12), (QList<int>{5, 30}));
    EXPECT_EQ(marks->seconds(7), (QList<int>{2}));
    EXPECT_TRUE(asideFiles().isEmpty());
}

// Attached marks decide whether there is anything to forget. A record with captions alone keeps
// them, and the call doesn't even create the marks file. Once a mark is attached, the same call
// removes both, in memory and on disk.
TEST_F(RecordMarksTest, ForgetDropsMarksAndCaptionsOnlyOfARecordWithMarks) {
    auto marks = open();
    marks->attachNotesDurably({{4, QStringLiteral("a")}}, 8);
    const QByteArray notesBefore = readBytes(notesFile());
    marks->forget(8);
    EXPECT_EQ(readBytes(notesFile()), notesBefore) << "no attached marks: nothing happens";
    EXPECT_FALSE(QFileInfo::exists(marksFile()));
    EXPECT_EQ(marks->notes(8).size(), 1u);

    marks->attachDurably({4}, 8);
    marks->forget(8);
    EXPECT_TRUE(marks->seconds(8).isEmpty());
    EXPECT_TRUE(marks->notes(8).empty());
    auto fresh = open();
    EXPECT_TRUE(fresh->seconds(8).isEmpty());
    EXPECT_TRUE(fresh->notes(8).empty());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(RecordMarksTest, AFailedWriteKeepsTheOldListAndIsTold) {
    auto marks = open();
    marks->attachDurably({5}, 12);
    // A plain file takes the folder's place: nothing can be written there.
    ASSERT_TRUE(QDir().rename(folder(), folder() + QStringLiteral(".moved")));
    write(folder(), "not a folder");
    // The durable variant throws, and the list in memory must still be what was last stored, not
    // the new one.
    EXPECT_ANY_THROW(marks->attachDurably({9}, 12));
    EXPECT_EQ(marks->seconds(12), (QList<int>{5}));
    // The plain variant swallows the same failure and tells the person. Exactly one notice is
    // expected, which also shows that the throwing call before it gave none.
    marks->attach({9}, 12);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Закладки не сохранились: "))) << notices[0].toStdString();
    EXPECT_ANY_THROW(marks->attachNotesDurably({{5, QStringLiteral("x")}}, 12));
    EXPECT_TRUE(marks->notes(12).empty());
}

// Damage in either file moves the whole content aside under a new name and the store starts empty.
// The copy must hold the exact bytes, be named in the journal's last line, and survive later
// writes to both files.
TEST_F(RecordMarksTest, ADamagedFileIsSetAsideBeforeItIsWrittenAgain) {
    struct Case {
        const char* name;
        // Picks the file that gets the damaged bytes; the other one does not exist when the store
        // opens.
        bool marksFile;
        QByteArray bytes;
    };
    const std::vector<Case> cases{
        {"marks: not JSON", true, "{\"12\": [5,"},
        {"marks: not an object", true, "[1, 2]"},
        {"marks: a list that is not numbers", true, R"({"12": ["a"]})"},
        {"captions: not JSON", false, "{"},
        {"captions: a caption that is not text", false, R"({"12": {"5": 3}})"},
    };
    for (const Case& c : cases) {
        // The cases share one folder, and the copy left by the previous case would break the count
        // of exactly one below.
        for (const QString& name : QDir(folder()).entryList(QDir::Files))
            QFile::remove(folder() + QLatin1Char('/') + name);
        const QString path = c.marksFile ? marksFile() : notesFile();
        write(path, c.bytes);
        auto marks = open();
        // In the captions' cases too this is the only read before the copy is looked for, so the
        // damaged captions must be found without asking for a caption.
        EXPECT_TRUE(marks->seconds(12).isEmpty()) << c.name;
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1) << c.name;
        EXPECT_EQ(readBytes(folder() + QLatin1Char('/') + aside[0]), c.bytes) << c.name;
        EXPECT_TRUE(test::readLines(Trace::filePath()).last().contains(aside[0])) << c.name;
        marks->attachDurably({1}, 3);
        marks->attachNotesDurably({{1, QStringLiteral("x")}}, 3);
        EXPECT_EQ(readBytes(folder() + QLatin1Char('/') + aside[0]), c.bytes) << c.name << ": the copy stays";
    }
}

// Minutes have two digits, and the hour appears only from 3600 s on, without a leading zero: 3725
// is 1 hour, 2 minutes and 5 seconds, so "1:02:05".
TEST(MarksClock, WholeSecondsAsAClock) {
    const std::vector<std::pair<int, const char*>> cases{{0, "00:00"},     {59, "00:59"},     {75, "01:15"},
                                                         {3599, "59:59"},  {3600, "1:00:00"}, {3725, "1:02:05"},
                                                         {36000, "10:00:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(RecordMarks::clock(seconds), QString::fromLatin1(text)) << seconds;
}

// One entry for each mark, in order of time. The mark at 75 s shows its caption as the tip; the
// one at 3600 s has none and gets the general text instead.
TEST_F(RecordMarksTest, TheStripNamesEachMarkWithItsCaption) {
    auto marks = open();
    EXPECT_TRUE(marks->strip(4).isEmpty());
    marks->attachDurably({75, 3600}, 4);
    marks->attachNotesDurably({{75, QStringLiteral("решение")}}, 4);
    const QVariantList strip = marks->strip(4);
    ASSERT_EQ(strip.size(), 2);
    EXPECT_EQ(strip[0].toMap().value(QStringLiteral("clock")).toString(), QStringLiteral("01:15"));
    EXPECT_EQ(strip[0].toMap().value(QStringLiteral("tip")).toString(), QStringLiteral("решение"));
    EXPECT_EQ(strip[1].toMap().value(QStringLiteral("clock")).toString(), QStringLiteral("1:00:00"));
    EXPECT_EQ(strip[1].toMap().value(QStringLiteral("tip")).toString(), QStringLiteral("Отмеченный момент"));
}

} // namespace
