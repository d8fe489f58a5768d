// A library file found damaged at start, over real files: what was read is shown, what was left
// out is named, the previous copy is offered with its date and count, nothing is written over
// either file until the person has chosen, and each choice leaves every byte somewhere.

#include "LibraryFixture.h"
#include "MeetingsLibrary.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/LibraryPersistenceError.h"
#include "SorvelProto/Library/Plural.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

class LibraryRepairTest : public test::LibraryTest {
protected:
    // Nine meetings one save ago, written at 14:05 on the 12th of March; the file itself is the
    // save after it (the first meeting renamed, the ninth deleted), cut in the middle.
    LibraryRepairTest()
        : nine(test::meetingsLibrary(9, home.path() + QStringLiteral("/Recordings"))) {
        test::writeFile(LibraryStore::previousCopyPath(), LibraryStore::encode(nine));
        QFile previous(LibraryStore::previousCopyPath());
        EXPECT_TRUE(previous.open(QIODevice::ReadWrite));
        EXPECT_TRUE(previous.setFileTime(QDateTime(QDate(2026, 3, 12), QTime(14, 5)),
                                         QFileDevice::FileModificationTime));
        previousBytes = test::readFile(LibraryStore::previousCopyPath());

        LibraryStore::Saved latest = nine;
        latest.items[0].title = QStringLiteral("Встреча 1: итоги");
        latest.graves = QList<SorvelLink::Grave>{
            {*latest.items.last().uuid, QDateTime(QDate(2026, 3, 20), QTime(10, 0), Qt::UTC)}};
        latest.items.removeLast();
        whole = LibraryStore::encode(latest);
        ends = test::recordEnds(whole);
        cut = whole.left(whole.size() / 2);
        read = std::count_if(ends.cbegin(), ends.cend(), [&](qsizetype end) { return end <= cut.size(); });
        writeLibrary(cut);
    }

    [[nodiscard]] QByteArray brokenCopy() const {
        const QStringList copies = filesStartingWith(QStringLiteral("proto-library.broken-"));
        return copies.size() == 1 ? test::readFile(folder() + QLatin1Char('/') + copies.front()) : QByteArray();
    }
    [[nodiscard]] static QString journal() { return QString::fromUtf8(test::readFile(Trace::filePath())); }

    LibraryStore::Saved nine;
    QByteArray previousBytes;
    QByteArray whole;
    QList<qsizetype> ends;
    QByteArray cut;
    qsizetype read = 0;
};

TEST_F(LibraryRepairTest, TheDamagedListIsShownTheRestNamedAndThePreviousCopyOffered) {
    Library library(manual.clock());
    ASSERT_GE(read, 2);
    ASSERT_EQ(library.recorded().size(), read);
    EXPECT_EQ(library.item(1000)->title, QStringLiteral("Встреча 1: итоги")) << "the newer of the two";
    ASSERT_TRUE(library.damaged());
    EXPECT_TRUE(library.repairOffered());
    EXPECT_TRUE(library.canKeepRead());
    EXPECT_EQ(library.damageTitle(),
              QStringLiteral("Прочитал %1 из повреждённого списка").arg(recordCount(read)));
    EXPECT_EQ(library.previousCopyOffer(), QStringLiteral("Прошлая копия от 12 марта, 14:05 · 9 записей"));
    const QString cutName = QStringLiteral("«Встреча %1», оборванная на середине").arg(read + 1);
    EXPECT_TRUE(library.damageDetail().contains(cutName)) << library.damageDetail().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !conflicts.isEmpty(); }));
    EXPECT_EQ(conflicts, QStringList{library.damageTitle()});
    EXPECT_TRUE(conflictDetails.first().contains(cutName));
    EXPECT_TRUE(journal().contains(QStringLiteral("запись не прочиталась, осталась в копии файла - items[%1], №%2 «Встреча %3»")
                                       .arg(read)
                                       .arg(1000 + read)
                                       .arg(read + 1)));

    // The audio of every record the copies hold is filed, whatever the list shows: not the deleted one's.
    QStringList unlisted = library.unlistedAudio();
    unlisted.removeDuplicates();
    QStringList expected;
    for (qsizetype i = read; i < 8; ++i)
        expected.append(*nine.items[i].audioPath);
    unlisted.sort();
    expected.sort();
    EXPECT_EQ(unlisted, expected);

    // Until the person has chosen, edits stay in memory and neither file is written.
    const int note = library.addText(QStringLiteral("Заметка, пока список повреждён"));
    library.flush();
    EXPECT_EQ(library.storeFailure(), LibraryPersistenceError::sourceIsBroken().userText());
    EXPECT_THROW(sorvel::test::runTask(library.beginProcessing(
                     ProcessingIdentity::recording(QStringLiteral("S")), {}, {}, 0, {}, {}, {}, {})),
                 LibraryPersistenceError);
    EXPECT_EQ(libraryBytes(), cut);
    EXPECT_EQ(test::readFile(LibraryStore::previousCopyPath()), previousBytes);
    EXPECT_EQ(brokenCopy(), cut);

    // Given back: the previous copy's records join the list, the newer ones stay as read, the
    // deleted one stays deleted, and the library is written.
    library.restorePrevious();
    library.flush();
    EXPECT_FALSE(library.damaged());
    EXPECT_FALSE(library.readBroken());
    EXPECT_EQ(library.recorded().size(), 9) << "eight meetings and the note";
    EXPECT_FALSE(library.item(1008));
    EXPECT_TRUE(library.item(note));
    EXPECT_EQ(library.item(1000)->title, QStringLiteral("Встреча 1: итоги"));
    EXPECT_EQ(library.turns(1007).size(), 20);
    EXPECT_EQ(library.storeFailure(), std::nullopt);
    EXPECT_EQ(notices.last(), QStringLiteral("Список восстановлен из прошлой копии: 9 записей"));
    expectDiskMatches(library);
    EXPECT_EQ(brokenCopy(), cut) << "the damaged file stays in its copy";
    // Fault mended: the restore's write made the damaged file the previous copy, so a list damaged
    // again before the next save had nothing left to give back.
    EXPECT_EQ(test::readFile(LibraryStore::previousCopyPath()), previousBytes)
        << "the previous copy stays until the list given back from it is in place";

    Library again(manual.clock());
    EXPECT_EQ(again.recorded().size(), 9);
    EXPECT_FALSE(again.damaged());
    const QByteArray restored = libraryBytes();
    again.addText(QStringLiteral("Ещё одна заметка"));
    again.flush();
    EXPECT_EQ(test::readFile(LibraryStore::previousCopyPath()), restored)
        << "the next save demotes the restored list, a whole one";
}

TEST_F(LibraryRepairTest, GoingOnWithWhatWasReadKeepsThePreviousCopyForOneMoreSave) {
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {{"cut inside a record", cut}, {"cut between two records", whole.left(ends[2] + 1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& copy : filesStartingWith(QStringLiteral("proto-library.broken-")))
            QFile::remove(folder() + QLatin1Char('/') + copy);
        writeLibrary(c.bytes);
        Library library(manual.clock());
        ASSERT_TRUE(library.canKeepRead());
        library.keepRead();
        library.flush();
        EXPECT_FALSE(library.damaged());
        EXPECT_FALSE(library.repairOffered());
        EXPECT_NE(libraryBytes(), c.bytes) << "written at once";
        EXPECT_EQ(test::readFile(LibraryStore::previousCopyPath()), previousBytes)
            << "the first write leaves the previous copy, which holds what was left out";
        EXPECT_EQ(brokenCopy(), c.bytes);
        expectDiskMatches(library);
        const qsizetype kept = library.recordedCount();
        library.restorePrevious();
        EXPECT_EQ(library.recordedCount(), kept) << "once chosen, the offer is gone";
    }
}

// Fault mended: going on with what was read said nothing of the records only the previous copy
// held, and the second save demoted the list over that copy, so no file held them any more.
TEST_F(LibraryRepairTest, GoingOnWithWhatWasReadSaysWhatItGivesUpAndKeepsThoseRecordsInAFile) {
    Library library(manual.clock());
    ASSERT_TRUE(library.canKeepRead());
    const QString aside =
        QStringLiteral("proto-library.previous-%1.json")
            .arg(QFileInfo(LibraryStore::previousCopyPath()).lastModified().toSecsSinceEpoch());
    // The eight meetings of the copy less the ones read, the deleted ninth not counted.
    EXPECT_EQ(
        library.keepReadCost(),
        QStringLiteral("Если оставить как есть, записи прошлой копии, которых нет в списке (%1), в него не "
                       "вернутся: они останутся только в файле %2 рядом со списком.")
            .arg(8 - read)
            .arg(aside));
    library.keepRead();
    library.flush();
    EXPECT_EQ(library.keepReadCost(), QString()) << "chosen";
    for (int save = 0; save < 2; ++save) {
        library.addText(QStringLiteral("Заметка %1").arg(save));
        library.flush();
    }
    EXPECT_NE(test::readFile(LibraryStore::previousCopyPath()), previousBytes) << "demoted by the saves";
    EXPECT_EQ(test::readFile(folder() + QLatin1Char('/') + aside), previousBytes) << "the records stay in it";
    EXPECT_TRUE(journal().contains(QStringLiteral("прошлая копия отложена как ") + aside));
}

// Nothing of the file reads: the previous copy is the whole offer, and there is nothing to go on with.
TEST_F(LibraryRepairTest, AnEmptiedFileIsGivenBackFromThePreviousCopy) {
    writeLibrary(QByteArray());
    Library library(manual.clock());
    EXPECT_TRUE(library.readBroken());
    EXPECT_TRUE(library.repairOffered());
    EXPECT_FALSE(library.canKeepRead());
    EXPECT_EQ(library.damageTitle(), QStringLiteral("Список записей не прочитался"));
    ASSERT_TRUE(test::waitUntil([&] { return conflicts.size() == 1; }));
    EXPECT_EQ(conflicts, QStringList{QStringLiteral("Список записей не прочитался")}) << "told once";
    library.restorePrevious();
    library.flush();
    EXPECT_EQ(library.recorded().size(), 9);
    EXPECT_FALSE(library.readBroken());
    expectDiskMatches(library);
    EXPECT_EQ(test::readFile(LibraryStore::previousCopyPath()), previousBytes)
        << "the copy given back stays the previous copy; the emptied file is in its dated copy";
}

// Without a previous copy that gives anything back there is no choice to wait for: the damage is
// told and the library goes on as before.
TEST_F(LibraryRepairTest, WithNothingToGiveBackTheReadListIsKeptAndTold) {
    QFile::remove(LibraryStore::previousCopyPath());
    Library library(manual.clock());
    EXPECT_TRUE(library.damaged());
    EXPECT_FALSE(library.repairOffered());
    EXPECT_FALSE(library.readBroken());
    ASSERT_TRUE(test::waitUntil([&] { return !conflicts.isEmpty(); }));
    EXPECT_FALSE(conflictDetails.first().contains(QStringLiteral("Пока не выберешь")));
}

TEST(LibraryDamageTest, SaysWhatWasReadAndWhatWasLeftOut) {
    using Lost = LibraryStore::LostRecord;
    const Lost titled{3, 1003, QStringLiteral("Планёрка"), std::nullopt, false, {}};
    const Lost numbered{4, 1004, std::nullopt, std::nullopt, false, {}};
    const Lost cutShort{5, std::nullopt, QStringLiteral("Интервью"), std::nullopt, true, {}};
    const Lost nameless{6, std::nullopt, std::nullopt, std::nullopt, false, {}};
    const QDateTime written(QDate(2026, 1, 2), QTime(9, 7));
    struct Case {
        LibraryDamage damage;
        const char* title;
        const char* detail;
        const char* offer;
    } const cases[] = {
        {{false, 1, {titled}, std::nullopt, 0},
         "Прочитал 1 запись из повреждённого списка",
         "Не прочитались: «Планёрка». Файл отложен рядом как есть.",
         ""},
        {{false, 3, {titled, numbered, cutShort, nameless}, written, 2},
         "Прочитал 3 записи из повреждённого списка",
         "Не прочитались: «Планёрка», запись №1004, «Интервью», оборванная на середине и ещё 1. Файл отложен рядом "
         "как есть. Пока не выберешь, я ничего не сохраняю, чтобы не затереть прошлую копию.",
         "Прошлая копия от 2 января, 09:07 · 2 записи"},
        {{false, 25, {}, written, 21},
         "Прочитал 25 записей из повреждённого списка",
         "Файл был испорчен, но все целые записи из него здесь. Файл отложен рядом как есть. Пока не выберешь, я "
         "ничего не сохраняю, чтобы не затереть прошлую копию.",
         "Прошлая копия от 2 января, 09:07 · 21 запись"},
        {{true, 0, {}, written, 5},
         "Список записей не прочитался",
         "Записи и звук на диске целы. Пока файл не в порядке, я не сохраняю список, чтобы не затереть его.",
         "Прошлая копия от 2 января, 09:07 · 5 записей"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.damage.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.damage.detail(), QString::fromUtf8(c.detail));
        EXPECT_EQ(c.damage.offer(), QString::fromUtf8(c.offer));
    }
    EXPECT_EQ(LibraryDamage::name(nameless), QStringLiteral("запись"));
}

} // namespace
} // namespace sorvel::proto
