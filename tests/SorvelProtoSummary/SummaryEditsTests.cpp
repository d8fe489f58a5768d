// The corrections of summaries over a real library and real files in the test's home: saving,
// returning to the machine text, their undo steps and what each leaves in the digest, the file's
// form and its reading, a folder that cannot be written and a file that cannot be used.
#include "../SorvelProtoDetail/DetailFixture.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Summary/SummaryEdits.h"
#include "SorvelProto/Summary/SummaryHooks.h"
#include "SorvelStorage/SorvelStorage.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::test {
namespace {

using proto::Library;
using proto::SummaryEdits;

// Fixture for the corrections store. Notices and undo steps reported through the shared hooks are
// collected in members, so a test can count them and run a revert by hand at the moment it
// chooses. The helpers look at the corrections file directly, to tell what was written from what
// is merely held in memory.
class SummaryEditsTest : public HomeTest {
protected:
    SummaryEditsTest() {
        // The hooks are process-wide, so both sets are emptied before a Library or SummaryEdits
        // exists; handlers left by another test would otherwise be called here.
        proto::LibraryHooks::shared() = {};
        proto::SummaryHooks& hooks = proto::SummaryHooks::shared();
        hooks = {};
        hooks.showNotice = [this](const QString& text) { notices.append(text); };
        hooks.registerUndo = [this](const QString& title, std::function<void()> revert) {
            undo.emplace_back(title, std::move(revert));
        };
    }
    // The two handlers capture this, so they must be gone before the fixture is, or a later notice
    // would write into destroyed members.
    ~SummaryEditsTest() override { proto::SummaryHooks::shared() = {}; }

    // Asked afresh on each call, so the path follows whichever storage is current.
    static QString folder() { return storage::SorvelStorage::current().dataDirectory(); }
    static QString filePath() { return folder() + QLatin1Char('/') + SummaryEdits::fileName; }
    static QByteArray fileBytes() {
        QFile file(filePath());
        // A file that is missing or cannot be opened reads as empty bytes, just like an empty
        // file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeFile(const QByteArray& bytes) {
        // The folder may not exist yet when a test writes the file before making a library.
        QDir().mkpath(folder());
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A finished recording with a machine digest.
    int summarised(Library& library, const QString& machine) {
        // The growing number gives each recording its own session name within a test, so a second
        // call does not refer to the first recording.
        const int id = finishedRecording(library, QStringLiteral("S-") + QString::number(++sessions),
                                         QStringLiteral("Планёрка"), QDateTime::currentDateTime(), 30, {},
                                         {{proto::freshID(), proto::Voice::me(), proto::Voice::me().name, std::nullopt,
                                           QStringLiteral("Начнём"), QStringLiteral("00:00")}});
        proto::SorvelLink::Digest digest;
        digest.text = machine;
        digest.decisions = {QStringLiteral("Выпускаем в пятницу")};
        library.storeSummary(digest, id);
        return id;
    }
    // The digest's text as the library file holds it.
    static QString storedText(int id) {
        Library reread;
        return reread.summary(id) ? reread.summary(id)->text : QStringLiteral("<none>");
    }
    void save(SummaryEdits& edits, qint64 item, const QString& text) {
        // The editor is opened with an empty text whatever the record shows, so a save found to be
        // "unchanged" was compared with the stored correction and not with the text passed here.
        edits.begin(item, QString());
        edits.setDraft(text);
        edits.save();
    }
    void undoLast() {
        ASSERT_FALSE(undo.empty());
        // The step is taken off the list before it runs, so the callback does not live in a vector
        // that could change under it.
        auto step = std::move(undo.back());
        undo.pop_back();
        step.second();
    }

    QStringList notices;
    // Oldest first; undoLast works from the back.
    std::vector<std::pair<QString, std::function<void()>>> undo;
    int sessions = 0;
};

TEST_F(SummaryEditsTest, SavesCountReplaceAndUndoWhileTheDigestFollowsWhatIsShown) {
    Library library;
    SummaryEdits edits(library);
    const int id = summarised(library, QStringLiteral("Машинный итог"));

    save(edits, id, QStringLiteral("  Первая правка \n"));
    EXPECT_FALSE(edits.editing());
    EXPECT_EQ(edits.draft(), QString());
    // The draft is trimmed, the count starts at 1, and the machine text is remembered beside the
    // correction because the digest now shows the correction instead.
    EXPECT_EQ(edits.byItem().at(id), (SummaryEdits::Edit{QStringLiteral("Первая правка"), 1, QStringLiteral("Машинный итог")}));
    save(edits, id, QStringLiteral("Вторая правка"));
    save(edits, id, QStringLiteral("Третья правка"));
    EXPECT_EQ(edits.count(id), 3);
    EXPECT_EQ(notices, QStringList(3, SummaryEdits::saved));
    // Each save has its own step; later corrections do not merge into the first one's undo.
    ASSERT_EQ(undo.size(), 3u);
    EXPECT_EQ(undo[0].first, QStringLiteral("правку саммари"));
    library.flush();
    EXPECT_EQ(storedText(id), QStringLiteral("Третья правка"));

    // Unchanged and blank drafts close the editor and change nothing.
    save(edits, id, QStringLiteral("Третья правка"));
    // A blank draft does not mean "remove the correction": the third one stays, and neither a
    // notice nor a step is added.
    save(edits, id, QStringLiteral(" \n\t "));
    EXPECT_EQ(edits.count(id), 3);
    EXPECT_EQ(undo.size(), 3u);
    EXPECT_EQ(notices.size(), 3);

    undoLast();
    // Undo puts back the earlier entry whole, so the count goes from 3 to 2 and is not raised by
    // the revert.
    EXPECT_EQ(edits.byItem().at(id).text, QStringLiteral("Вторая правка"));
    EXPECT_EQ(edits.count(id), 2);
    library.flush();
    EXPECT_EQ(storedText(id), QStringLiteral("Вторая правка"));
    undoLast();
    undoLast();
    EXPECT_FALSE(edits.has(id));
    library.flush();
    EXPECT_EQ(storedText(id), QStringLiteral("Машинный итог")) << "no correction left: the machine text is back";
    // The file is still there and valid, with no entries. decode gives an empty set for that,
    // which differs from the nullopt of an unreadable file.
    EXPECT_EQ(SummaryEdits::decode(fileBytes()), SummaryEdits::Edits{});
}

TEST_F(SummaryEditsTest, ReturningToTheMachineAfterARestartPutsItsTextBackAndUndoTheCorrection) {
    // Declared outside the block because the recording outlives the first Library and is looked up
    // again by the second.
    int id = 0;
    {
        Library library;
        SummaryEdits edits(library);
        id = summarised(library, QStringLiteral("Машинный итог"));
        save(edits, id, QStringLiteral("Моя правка"));
        // Puts the corrected digest on disk before the block ends, since the second Library starts
        // from the file.
        library.flush();
    }
    // These steps belong to the store that has just been destroyed. Dropping them lets the size
    // check below count the new step alone.
    undo.clear();
    Library library;
    SummaryEdits edits(library);
    ASSERT_TRUE(edits.has(id)) << "the correction is read back";
    // The library holds only the corrected text by now, so the machine text can come back only
    // from the copy kept in the corrections file.
    EXPECT_EQ(library.summary(id)->text, QStringLiteral("Моя правка"));

    // The editor is opened first to show that returning to the machine text also closes it.
    edits.begin(id, QStringLiteral("Моя правка"));
    edits.returnToMachine(id);
    EXPECT_FALSE(edits.editing());
    EXPECT_FALSE(edits.has(id));
    EXPECT_EQ(library.summary(id)->text, QStringLiteral("Машинный итог"));
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo[0].first, QStringLiteral("возврат к машинному саммари"));
    edits.forget(id);
    EXPECT_EQ(undo.size(), 1u) << "nothing to forget: no step";

    undoLast();
    // The undo brings back the text, its count and the remembered machine text, so the record can
    // be returned to the machine again.
    EXPECT_EQ(edits.byItem().at(id), (SummaryEdits::Edit{QStringLiteral("Моя правка"), 1, QStringLiteral("Машинный итог")}));
    library.flush();
    EXPECT_EQ(storedText(id), QStringLiteral("Моя правка"));
}

TEST_F(SummaryEditsTest, ANewBuildsDigestIsLeftAloneAndAStoreThatIsGoneRevertsNothing) {
    Library library;
    // Held by pointer so that the store can be destroyed while the library and the registered
    // steps live on.
    auto edits = std::make_unique<SummaryEdits>(library);
    const int id = summarised(library, QStringLiteral("Старый итог"));
    save(*edits, id, QStringLiteral("Правка"));
    // A new build wrote the digest since.
    proto::SorvelLink::Digest rebuilt;
    rebuilt.text = QStringLiteral("Новый итог");
    library.storeSummary(rebuilt, id);
    // The remembered machine text is "Старый итог". Putting it back now would overwrite the newer
    // digest, so forgetting drops the correction and leaves the digest as it is.
    edits->forget(id);
    EXPECT_EQ(library.summary(id)->text, QStringLiteral("Новый итог"));

    save(*edits, 77, QStringLiteral("Правка записи без саммари"));
    EXPECT_FALSE(library.summary(77)) << "a record without a digest keeps its correction here only";
    EXPECT_EQ(edits->text(77), QStringLiteral("Правка записи без саммари"));
    // Taken after the last save, while the store is alive, so any write by a stale step would show
    // as a difference.
    const QByteArray before = fileBytes();
    edits.reset();
    // The steps hold a store that no longer exists; each must notice that and return without
    // touching the file.
    for (auto& step : undo)
        step.second();
    EXPECT_EQ(fileBytes(), before) << "reverts of a store that is gone do nothing";
}

TEST_F(SummaryEditsTest, TheFileIsPrettyWithSortedKeysAndPlainSlashes) {
    // The numeric keys run 9, 10 here, but the file sorts them as strings and writes "10" first.
    // The entry without a machine text leaves that key out, and a/b is written without a backslash
    // before the slash.
    const SummaryEdits::Edits edits{{9, {QStringLiteral("a/b"), 2, std::nullopt}},
                                    {10, {QStringLiteral("Итог"), 1, QStringLiteral("Машина")}}};
    EXPECT_EQ(SummaryEdits::encode(edits), QByteArray("{\n"
                                                      "  \"edits\": {\n"
                                                      "    \"10\": {\n"
                                                      "      \"count\": 1,\n"
                                                      "      \"machine\": \"Машина\",\n"
                                                      "      \"text\": \"Итог\"\n"
                                                      "    },\n"
                                                      "    \"9\": {\n"
                                                      "      \"count\": 2,\n"
                                                      "      \"text\": \"a/b\"\n"
                                                      "    }\n"
                                                      "  }\n"
                                                      "}"));
    // The round trip also shows that the string order in the file does not affect the ids read
    // back.
    EXPECT_EQ(SummaryEdits::decode(SummaryEdits::encode(edits)), edits);
}

TEST_F(SummaryEditsTest, ReadingKeepsDecimalIdsAndRefusesTheWholeFileForOneBadEntry) {
    struct Case {
        const char* json;
        // nullopt stands for a refused file, as opposed to a readable file with no entries.
        std::optional<SummaryEdits::Edits> edits;
    };
    // A bad key costs just its own entry: "x", "1e3", the empty key and the twenty-digit number,
    // too big for 64 bits, are skipped, while "+7" and "-3" read as 7 and -3. A bad value under a
    // good key refuses everything: when "6" lacks its count, "5" is not returned either.
    const Case cases[] = {
        {R"({"edits": {"5": {"count": 1, "text": "A"}, "x": {"count": 2, "text": "B"}}})",
         SummaryEdits::Edits{{5, {QStringLiteral("A"), 1, std::nullopt}}}},
        {R"({"edits": {"+7": {"count": 1, "text": "A"}, "-3": {"count": 1, "text": "B"}, "1e3": {"count": 1, "text": "C"},
             "99999999999999999999": {"count": 1, "text": "D"}, "": {"count": 1, "text": "E"}}})",
         SummaryEdits::Edits{{7, {QStringLiteral("A"), 1, std::nullopt}}, {-3, {QStringLiteral("B"), 1, std::nullopt}}}},
        {R"({"edits": {"5": {"count": 1, "text": "A"}, "6": {"text": "B"}}})", std::nullopt},
        {R"({"edits": {"5": {"count": "1", "text": "A"}}})", std::nullopt},
        {R"({"edits": {"5": {"count": 1, "text": "A", "machine": 3}}})", std::nullopt},
        {R"({"edits": []})", std::nullopt},
        {R"({})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SummaryEdits::decode(QByteArray(c.json)), c.edits) << c.json;
}

TEST_F(SummaryEditsTest, AnUnusableFileIsMovedAsideBeforeTheFirstWrite) {
    // Entry "5" is sound and "6" has no count, which makes the whole file unusable.
    const QByteArray broken = R"({"edits": {"5": {"count": 1, "text": "Старая правка"}, "6": {"text": "B"}}})";
    // Must come before the store is made, because the store reads the file on construction.
    writeFile(broken);
    Library library;
    SummaryEdits edits(library);
    EXPECT_TRUE(edits.byItem().empty());
    EXPECT_TRUE(edits.unusableFile());
    EXPECT_EQ(fileBytes(), broken) << "nothing is written before a change";

    save(edits, 8, QStringLiteral("Новая правка"));
    // The name after ".bad-" is not fixed, so the copy is found by pattern.
    const QStringList aside = QDir(folder()).entryList({SummaryEdits::fileName + QStringLiteral(".bad-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder() + QLatin1Char('/') + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), broken) << "the old corrections survive beside the new file";
    // The new file holds just record 8. The sound entry "5" is not carried over; it lives on in
    // the copy put aside.
    EXPECT_EQ(SummaryEdits::decode(fileBytes())->size(), 1u);
    QFile journal(proto::Trace::filePath());
    ASSERT_TRUE(journal.open(QIODevice::ReadOnly));
    // The journal gives the copy's name, so the old corrections can be found later.
    EXPECT_TRUE(QString::fromUtf8(journal.readAll()).contains(aside[0]));
}

TEST_F(SummaryEditsTest, AFolderThatCannotBeWrittenSaysSoAndNothingElse) {
    // A file where the data folder should be stops every user, root too; a read-only folder stops
    // all but root.
    const auto blocked = [&](const char* how) {
        if (std::string(how) == "file") {
            // The folder has to go first, since a plain file cannot be created under a name that a
            // directory holds.
            QDir(folder()).removeRecursively();
            QFile in(folder());
            EXPECT_TRUE(in.open(QIODevice::WriteOnly));
            return true;
        }
        // Permission bits do not stop root, so the save would succeed and the checks below would
        // fail.
        if (::geteuid() == 0) return false;
        QDir().mkpath(folder());
        return ::chmod(QFile::encodeName(folder()).constData(), 0555) == 0;
    };
    for (const char* how : {"file", "read-only"}) {
        // Both lists are emptied so that the counts below belong to this round alone.
        notices.clear();
        undo.clear();
        // The library and the store are made while the folder is still usable, so the save is the
        // step that meets the obstacle.
        Library library;
        SummaryEdits edits(library);
        if (!blocked(how)) continue;
        save(edits, 77, QStringLiteral("Правка"));
        ::chmod(QFile::encodeName(folder()).constData(), 0755);
        // Clears the plain file of the first round; in the second the path is a directory, which
        // this call does not delete. Access is restored before the assertions because a failed
        // ASSERT returns at once and would leave the folder blocked.
        QFile::remove(folder());
        ASSERT_EQ(notices.size(), 1) << how;
        EXPECT_TRUE(notices[0].startsWith(SummaryEdits::notSaved)) << notices[0].toStdString();
        EXPECT_GT(notices[0].size(), SummaryEdits::notSaved.size()) << "with the system's reason";
        EXPECT_EQ(edits.text(77), QStringLiteral("Правка")) << "the correction stays for this run";
        // The correction changed in memory, so it can be undone even though it never reached the
        // disk.
        EXPECT_EQ(undo.size(), 1u);
    }
}

} // namespace
} // namespace sorvel::test
